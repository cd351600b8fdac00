import { describe, expect, it, vi } from 'vitest';
import type { VoiceRoomCallbacks } from './types.ts';

const imported = vi.hoisted(() => ({ count: 0, fail: true, connects: [] as string[] }));

vi.mock('livekit-client', () => {
  imported.count++;
  if (imported.fail) throw new Error('chunk failed to load');
  class Room {
    on() {}
    async connect(url: string) {
      imported.connects.push(url);
    }
    async startAudio() {}
  }
  return {
    Room,
    RoomEvent: {},
    DisconnectReason: {},
    Track: { Source: { Microphone: 'microphone' } },
  };
});

const callbacks = () =>
  ({
    ended: vi.fn(),
    track: vi.fn(),
    trackGone: vi.fn(),
    memberGone: vi.fn(),
  }) as unknown as VoiceRoomCallbacks;

describe('loading the room clients', () => {
  it('reads LiveKit only for a LiveKit address, tries again after a failed load, then keeps it', async () => {
    const { roomLoader } = await import('./load.ts');
    const create = await roomLoader(() => ({}) as AudioContext)();
    expect(imported.count).toBe(0);
    await expect(create(callbacks()).connect('wss://spraak.example.org', 't')).rejects.toThrow();
    imported.fail = false;
    vi.resetModules();
    await create(callbacks()).connect('wss://spraak.example.org', 't');
    await create(callbacks()).connect('wss://spraak.example.org', 't');
    expect(imported.connects).toEqual(['wss://spraak.example.org', 'wss://spraak.example.org']);
    expect(imported.count).toBe(2);
  });
});

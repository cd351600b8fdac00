import { describe, expect, it, vi } from 'vitest';

const imported = vi.hoisted(() => ({ count: 0, fail: true }));

vi.mock('livekit-client', () => {
  imported.count++;
  if (imported.fail) throw new Error('chunk failed to load');
  class Room {
    on() {}
  }
  return {
    Room,
    RoomEvent: {},
    DisconnectReason: {},
    Track: { Source: { Microphone: 'microphone' } },
  };
});

describe('loading the room client', () => {
  it('loads on first use, tries again after a failed load, and then keeps the client', async () => {
    const { roomLoader } = await import('./load.ts');
    const load = roomLoader(() => ({}) as AudioContext);
    expect(imported.count).toBe(0);
    await expect(load()).rejects.toThrow();
    imported.fail = false;
    vi.resetModules();
    const create = await load();
    expect(typeof create).toBe('function');
    expect(await load()).toBe(create);
  });
});

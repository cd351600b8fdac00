import { describe, expect, it, vi } from 'vitest';
import { createChoosingRooms, isMeshAddress } from './choose.ts';
import type { CreateVoiceRoom, VoiceRoom, VoiceRoomCallbacks } from './types.ts';

describe('which room client an address means', () => {
  it.each([
    ['ws://127.0.0.1:7580/voice/mesh', true],
    ['wss://jabberden.example.org/voice/mesh', true],
    ['wss://jabberden.example.org/voice/mesh/extra', false],
    ['https://jabberden.example.org/voice/mesh', false],
    ['wss://spraak.example.org', false],
    ['wss://spraak.example.org/rtc', false],
    ['geen adres', false],
  ])('%s is the mesh: %s', (url, mesh) => {
    expect(isMeshAddress(url)).toBe(mesh);
  });
});

function fakeClient(name: string, log: string[]): CreateVoiceRoom {
  return (cb) => ({
    connect: async (url) => void log.push(`${name} connect ${url}`),
    publish: async (_t, q) => void log.push(`${name} publish ${q}`),
    setMuted: async (m) => void log.push(`${name} muted ${m}`),
    disconnect: async () => {
      log.push(`${name} disconnect`);
      cb.ended('client');
    },
  });
}

const cbs = () =>
  ({ ended: vi.fn() }) as unknown as VoiceRoomCallbacks & { ended: ReturnType<typeof vi.fn> };

describe('a room that chooses its client on connect', () => {
  it('hands everything to the client the address names', async () => {
    const log: string[] = [];
    const create = createChoosingRooms({
      mesh: async () => fakeClient('mesh', log),
      livekit: async () => fakeClient('livekit', log),
    });
    const a: VoiceRoom = create(cbs());
    await a.connect('ws://127.0.0.1:1/voice/mesh', 't');
    await a.publish({} as MediaStreamTrack, 'studio', false);
    await a.setMuted(true);
    const b = create(cbs());
    await b.connect('wss://spraak.example.org', 't');
    await b.disconnect();
    expect(log).toEqual([
      'mesh connect ws://127.0.0.1:1/voice/mesh',
      'mesh publish studio',
      'mesh muted true',
      'livekit connect wss://spraak.example.org',
      'livekit disconnect',
    ]);
  });

  it('connects nothing when left while the client was still loading, and ends as left', async () => {
    let release!: (c: CreateVoiceRoom) => void;
    const log: string[] = [];
    const create = createChoosingRooms({
      mesh: () => new Promise((r) => (release = r)),
      livekit: async () => fakeClient('livekit', log),
    });
    const callbacks = cbs();
    const room = create(callbacks);
    const connecting = room.connect('ws://127.0.0.1:1/voice/mesh', 't');
    await room.disconnect();
    release(fakeClient('mesh', log));
    await expect(connecting).rejects.toThrow();
    expect(log).toEqual([]);
    expect(callbacks.ended).toHaveBeenCalledWith('client');
  });

  it('refuses to publish before it is connected', async () => {
    const create = createChoosingRooms({
      mesh: async () => fakeClient('mesh', []),
      livekit: async () => fakeClient('livekit', []),
    });
    await expect(create(cbs()).publish({} as MediaStreamTrack, 'spraak', false)).rejects.toThrow();
  });
});

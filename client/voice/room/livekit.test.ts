import { describe, expect, it, vi } from 'vitest';
import { fakeTrack } from '../testing/media.ts';
import { createLiveKitRooms, type LiveKitLibrary, type LiveKitRoomShape } from './livekit.ts';
import type { VoiceRoomCallbacks } from './types.ts';

// A stand-in for the library with the shape of its Room: events by name,
// a local participant that publishes, and the library's enum values.

class FakePublication {
  muted = false;
  mute = vi.fn(async () => void (this.muted = true));
  unmute = vi.fn(async () => void (this.muted = false));
}

class FakeLkRoom implements LiveKitRoomShape {
  static last: FakeLkRoom;
  readonly handlers = new Map<string, Array<(...args: unknown[]) => void>>();
  readonly publications: FakePublication[] = [];
  readonly unpublished: Array<{ track: unknown; stop: boolean | undefined }> = [];
  readonly publishCalls: Array<{ track: MediaStreamTrack; options: Record<string, unknown> }> = [];
  connectCalls: unknown[][] = [];
  startAudio = vi.fn(() => Promise.reject(new Error('needs a gesture')));
  disconnect = vi.fn(async (_stop?: boolean) => this.emit('disconnected', 1));
  localParticipant = {
    identity: 'me',
    publishTrack: async (track: MediaStreamTrack, options: Record<string, unknown>) => {
      this.publishCalls.push({ track, options });
      const p = new FakePublication();
      this.publications.push(p);
      return p;
    },
    unpublishTrack: async (track: never, stop?: boolean) => {
      this.unpublished.push({ track, stop });
    },
  };
  constructor(readonly options: Record<string, unknown>) {
    FakeLkRoom.last = this;
  }
  on(event: string, listener: (...args: never[]) => void) {
    const list = this.handlers.get(event) ?? [];
    list.push(listener as (...args: unknown[]) => void);
    this.handlers.set(event, list);
    return this;
  }
  emit(event: string, ...args: unknown[]) {
    for (const h of this.handlers.get(event) ?? []) h(...args);
  }
  async connect(...args: unknown[]) {
    this.connectCalls.push(args);
  }
}

const lib: LiveKitLibrary = {
  Room: FakeLkRoom,
  RoomEvent: {
    TrackSubscribed: 'trackSubscribed',
    TrackUnsubscribed: 'trackUnsubscribed',
    ParticipantDisconnected: 'participantDisconnected',
    Reconnecting: 'reconnecting',
    SignalReconnecting: 'signalReconnecting',
    Reconnected: 'reconnected',
    ConnectionQualityChanged: 'connectionQualityChanged',
    Disconnected: 'disconnected',
  },
  DisconnectReason: {
    CLIENT_INITIATED: 1,
    DUPLICATE_IDENTITY: 2,
    PARTICIPANT_REMOVED: 4,
    ROOM_DELETED: 5,
  },
  Track: { Source: { Microphone: 'microphone' } },
};

function make() {
  const calls: string[] = [];
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      calls.push(
        [
          name,
          ...args.map((a) =>
            typeof a === 'object' && a !== null && 'id' in a ? `#${String(a.id)}` : String(a),
          ),
        ].join(' '),
      );
  const callbacks: VoiceRoomCallbacks = {
    track: record('track'),
    trackGone: record('trackGone'),
    memberGone: record('memberGone'),
    reconnecting: record('reconnecting'),
    reconnected: record('reconnected'),
    quality: record('quality'),
    ended: record('ended'),
  };
  const audioContext = {} as AudioContext;
  const room = createLiveKitRooms(lib, () => audioContext)(callbacks);
  return { room, lk: FakeLkRoom.last, calls, audioContext };
}

describe('the LiveKit room client', () => {
  it('makes the room on the shared context, without adaptive stream or dynacast, keeping unpublished tracks', () => {
    const { lk, audioContext } = make();
    expect(lk.options).toMatchObject({
      adaptiveStream: false,
      dynacast: false,
      stopLocalTrackOnUnpublish: false,
      disconnectOnPageLeave: true,
      webAudioMix: { audioContext },
    });
  });

  it('connects with auto-subscribe and starts playback, ignoring a refusal', async () => {
    const { room, lk } = make();
    await room.connect('wss://m', 'tok');
    expect(lk.connectCalls).toEqual([['wss://m', 'tok', { autoSubscribe: true }]]);
    expect(lk.startAudio).toHaveBeenCalled();
  });

  it.each([
    ['spraak', { maxBitrate: 128000 }, false, true, true],
    ['studio', { maxBitrate: 256000 }, true, false, false],
    ['max', { maxBitrate: 510000 }, true, false, false],
  ] as const)(
    'publishes %s as the microphone with its bitrate, stereo, DTX and RED',
    async (quality, preset, stereo, dtx, red) => {
      const { room, lk } = make();
      const track = fakeTrack();
      await room.publish(track, quality, false);
      expect(track.enabled).toBe(true);
      expect(lk.publishCalls[0]!.options).toEqual({
        source: 'microphone',
        audioPreset: preset,
        forceStereo: stereo,
        dtx,
        red,
      });
    },
  );

  it('unpublishes the earlier publication first without stopping its track, and mutes a new one at once', async () => {
    const { room, lk } = make();
    const first = fakeTrack();
    await room.publish(first, 'spraak', false);
    await room.publish(fakeTrack(), 'studio', true);
    expect(lk.unpublished).toEqual([{ track: first, stop: false }]);
    expect(lk.publications[1]!.muted).toBe(true);
  });

  it('mutes and unmutes the current publication; without one it does nothing', async () => {
    const { room, lk } = make();
    await room.setMuted(true);
    await room.publish(fakeTrack(), 'spraak', false);
    await room.setMuted(true);
    expect(lk.publications[0]!.muted).toBe(true);
    await room.setMuted(false);
    expect(lk.publications[0]!.muted).toBe(false);
  });

  it('reports audio tracks and members by identity, and ignores video', () => {
    const { lk, calls } = make();
    const audio = { kind: 'audio', mediaStreamTrack: fakeTrack('a1') };
    const video = { kind: 'video', mediaStreamTrack: fakeTrack('v1') };
    lk.emit('trackSubscribed', audio, {}, { identity: 'ann' });
    lk.emit('trackSubscribed', video, {}, { identity: 'ann' });
    lk.emit('trackUnsubscribed', audio, {}, { identity: 'ann' });
    lk.emit('trackUnsubscribed', video, {}, { identity: 'ann' });
    lk.emit('participantDisconnected', { identity: 'ann' });
    expect(calls).toEqual(['track ann #a1', 'trackGone ann a1', 'memberGone ann']);
  });

  it('reports reconnects of media and signalling, and only the local quality', () => {
    const { lk, calls } = make();
    lk.emit('reconnecting');
    lk.emit('signalReconnecting');
    lk.emit('reconnected');
    lk.emit('connectionQualityChanged', 'poor', { identity: 'ann' });
    lk.emit('connectionQualityChanged', 'poor', lk.localParticipant);
    lk.emit('connectionQualityChanged', 'weird', lk.localParticipant);
    expect(calls).toEqual([
      'reconnecting',
      'reconnecting',
      'reconnected',
      'quality poor',
      'quality unknown',
    ]);
  });

  it.each([
    [2, 'duplicate'],
    [4, 'removed'],
    [5, 'room-deleted'],
    [1, 'client'],
    [0, 'other'],
    [14, 'other'],
    [undefined, 'other'],
  ])('an end with reason %s is %s', (reason, ended) => {
    const { lk, calls } = make();
    lk.emit('disconnected', reason);
    lk.emit('disconnected', reason); // reported once
    expect(calls).toEqual([`ended ${ended}`]);
  });

  it('our own disconnect ends with client, whatever the library says, and keeps local tracks', async () => {
    const { room, lk, calls } = make();
    lk.disconnect.mockImplementationOnce(async () => lk.emit('disconnected', 0));
    await room.disconnect();
    expect(lk.disconnect).toHaveBeenCalledWith(false);
    expect(calls).toEqual(['ended client']);
  });
});

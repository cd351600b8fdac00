import type { VoiceGrant } from '@jabberden/contract';
import { vi } from 'vitest';
import type { VoiceEnvironment, VoicePresence } from '../controller.ts';
import { VoiceController } from '../controller.ts';
import { AudioEngine } from '../engine.ts';
import type { MicConfig, MicPath, PlatformDevice } from '../mic.ts';
import { RemoteAudio } from '../remote.ts';
import type { VoiceRoom, VoiceRoomCallbacks } from '../room/types.ts';
import type { StoredVoice } from '../settings.ts';
import { FakeContext } from './fakeAudio.ts';
import { FakeElement, fakeStream, fakeTrack } from './media.ts';

// A voice controller with every dependency faked at its seams: rooms come
// from a fake `createVoiceRoom`, the microphone pipeline is a stand-in, the
// audio engine and received voices run on a fake audio graph.

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T = void>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeRoom implements VoiceRoom {
  connected = false;
  disconnected = false;
  readonly published: Array<{ track: MediaStreamTrack; quality: string; muted: boolean }> = [];
  readonly muteCalls: boolean[] = [];
  /** When set, the next connect or publish waits for it. */
  connectGate: Deferred<void> | null = null;
  publishGates: Array<Deferred<void>> = [];
  constructor(readonly callbacks: VoiceRoomCallbacks) {}
  async connect(_url: string, _token: string) {
    this.connectArgs = [_url, _token];
    if (this.connectGate) await this.connectGate.promise;
    this.connected = true;
  }
  connectArgs: [string, string] | null = null;
  async publish(track: MediaStreamTrack, quality: string, muted: boolean) {
    this.published.push({ track, quality, muted });
    const gate = this.publishGates.shift();
    if (gate) await gate.promise;
  }
  async setMuted(muted: boolean) {
    this.muteCalls.push(muted);
  }
  async disconnect() {
    this.disconnected = true;
  }
}

export class FakeMic implements MicPath {
  track = fakeTrack();
  fellBack = false;
  stopped = false;
  readonly configs: MicConfig[] = [];
  lost: (() => void) | null = null;
  configureResult: () => Promise<void> = () => Promise.resolve();
  inputDb = -30;
  sentDb = -40;
  configure(config: MicConfig) {
    this.configs.push(config);
    return this.configureResult();
  }
  onLost(cb: (() => void) | null) {
    this.lost = cb;
  }
  inputLevelDb() {
    return this.inputDb;
  }
  sentLevelDb() {
    return this.sentDb;
  }
  stop() {
    this.stopped = true;
  }
}

export const GRANT: VoiceGrant = { url: 'wss://media.example/rtc', token: 'tok', room: 'ignored' };

export function harness(
  options: { stored?: StoredVoice | null; volumes?: Record<string, number> | null } = {},
) {
  const ctx = new FakeContext();
  const engine = new AudioEngine({ createContext: () => ctx, canChooseOutput: () => true });
  const elements: FakeElement[] = [];
  const remote = new RemoteAudio({
    context: () => engine.context(),
    voiceBus: () => engine.bus('voice'),
    stream: fakeStream,
    element: () => {
      const el = new FakeElement();
      elements.push(el);
      return el;
    },
  });
  const rooms: FakeRoom[] = [];
  const mics: FakeMic[] = [];
  let micOpen: (config: MicConfig) => Promise<MicPath> = () => {
    const mic = new FakeMic();
    mics.push(mic);
    return Promise.resolve(mic);
  };
  const joins: Array<{ channelId: string; self: { muted: boolean; deafened: boolean } }> = [];
  let joinAnswer: (channelId: string) => Promise<VoiceGrant> = () => Promise.resolve(GRANT);
  const selfStates: Array<{ muted: boolean; deafened: boolean }> = [];
  const listeners = {
    ptt: new Set<(p: boolean) => void>(),
    mute: new Set<() => void>(),
    deafen: new Set<() => void>(),
    devices: new Set<() => void>(),
    presence: new Set<() => void>(),
  };
  const add = <T>(set: Set<T>, l: T) => {
    set.add(l);
    return () => void set.delete(l);
  };
  let devices: PlatformDevice[] = [];
  const presence = { me: 'me' as string | null, inVoice: false, ready: true };

  const env = {
    join: vi.fn((channelId: string, self: { muted: boolean; deafened: boolean }) => {
      joins.push({ channelId, self });
      return joinAnswer(channelId);
    }),
    sendSelfState: vi.fn((s: { muted: boolean; deafened: boolean }) => {
      selfStates.push(s);
      return Promise.resolve({ ok: true });
    }),
    isTransient: (e: unknown) => (e as { code?: string }).code === 'network',
    serverError: (e: unknown) => {
      const x = e as { code?: string; message?: string; server?: boolean };
      return x.server ? { code: x.code!, message: x.message! } : null;
    },
    openMic: vi.fn((config: MicConfig) => micOpen(config)),
    loadRoom: vi.fn(() =>
      Promise.resolve((callbacks: VoiceRoomCallbacks) => {
        const room = new FakeRoom(callbacks);
        rooms.push(room);
        return room;
      }),
    ),
    remote,
    audio: {
      resume: () => engine.resume(),
      running: () => engine.running(),
      onStateChange: (l: () => void) => engine.onStateChange(l),
      setDeafened: (f: boolean) => engine.setDeafened(f),
      canChooseOutput: () => engine.canChooseOutput(),
      setOutputDevice: (id: string) => engine.setOutputDevice(id),
    },
    shortcuts: {
      register: vi.fn((_set: unknown) =>
        Promise.resolve({ pushToTalk: true, toggleMute: true, toggleDeafen: true }),
      ),
      onPushToTalk: (l: (p: boolean) => void) => add(listeners.ptt, l),
      onToggleMute: (l: () => void) => add(listeners.mute, l),
      onToggleDeafen: (l: () => void) => add(listeners.deafen, l),
    },
    storage: {
      read: vi.fn(() =>
        Promise.resolve({ voice: options.stored ?? null, volumes: options.volumes ?? null }),
      ),
      writeSettings: vi.fn(),
      writeVolumes: vi.fn(),
    },
    devices: {
      list: vi.fn(() => Promise.resolve(devices)),
      onChange: (l: () => void) => add(listeners.devices, l),
    },
    notify: vi.fn(),
  } satisfies VoiceEnvironment;

  const voicePresence: VoicePresence = {
    meId: () => presence.me,
    selfInVoice: () => presence.inVoice,
    gatewayReady: () => presence.ready,
    subscribe: (l) => add(listeners.presence, l),
  };

  const controller = new VoiceController();
  const state = () => controller.store.getState();

  return {
    controller,
    env,
    ctx,
    engine,
    remote,
    elements,
    rooms,
    mics,
    joins,
    selfStates,
    presence,
    state,
    phase: () => state().connection.phase,
    start: () => controller.start(env, voicePresence),
    /** Tells the controller that the voice-rooms store or the realtime status changed. */
    presenceChanged: () => listeners.presence.forEach((l) => l()),
    pressPtt: (pressed: boolean) => listeners.ptt.forEach((l) => l(pressed)),
    deviceChange: () => listeners.devices.forEach((l) => l()),
    setDevices: (list: PlatformDevice[]) => (devices = list),
    setJoin: (answer: (channelId: string) => Promise<VoiceGrant>) => (joinAnswer = answer),
    setMicOpen: (open: (config: MicConfig) => Promise<MicPath>) => (micOpen = open),
    room: () => rooms.at(-1)!,
  };
}

/** Lets pending promises (and due fake timers at this instant) run. */
export const settle = () => vi.advanceTimersByTimeAsync(0);

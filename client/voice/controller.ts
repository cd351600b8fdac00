import type { VoiceGrant, VoiceSelfState } from '@jabberden/contract';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { log } from '../core/log.ts';
import { SILENCE_DB } from './level.ts';
import {
  buildDeviceList,
  effectiveInput,
  MIC_PROBLEM_TOASTS,
  micConfig,
  problemOf,
  type MicConfig,
  type MicPath,
  type PlatformDevice,
} from './mic.ts';
import type {
  CreateVoiceRoom,
  RoomEndReason,
  VoiceRoom,
  VoiceRoomCallbacks,
} from './room/types.ts';
import {
  effectiveMute,
  SelfStateSync,
  toggledDeafen,
  toggledMute,
  wireState,
} from './selfState.ts';
import {
  clampVolume,
  type SelfState,
  type StoredVoice,
  type VoiceSettings,
  type VoiceShortcuts,
} from './settings.ts';
import {
  heldChannel,
  initialVoiceState,
  phaseWantsMic,
  REJOIN_LIMIT,
  rejoinDelayMs,
  roomChannel,
  shouldEnter,
  type Connection,
  type JoinProblem,
  type ShortcutAnswer,
  type VoiceState,
} from './state.ts';

// One voice session per client. Every asynchronous step carries the epoch it
// began under; a join, a leave or a room's end moves the epoch on, so work
// from before does nothing when it completes.

const WRITE_DELAY_MS = 300;
const BACKGROUND_LOAD_MS = 1500;

export const TEXTS = {
  noiseLost: 'Ruisonderdrukking is niet beschikbaar. Je microfoon werkt verder zonder ruisfilter.',
  roomDeleted: 'De spraakkamer is opgeheven.',
  outputGone: 'Dat geluidsapparaat is er niet meer. Jabberden speelt af via het standaardapparaat.',
  micFellBack: 'Je gekozen microfoon is niet aangesloten. Je praat nu via de standaardmicrofoon.',
  micLost: 'Je microfoon viel weg. Jabberden luistert nu naar de standaardmicrofoon.',
  shortcutsFailed: 'De sneltoetsen konden niet worden ingesteld.',
  joinFailedLog: 'Spraak: meedoen is niet gelukt.',
} as const;

/** The received voices, as the controller drives them. */
export interface RemoteVoices {
  add(userId: string, track: MediaStreamTrack, volume: number): void;
  remove(userId: string, trackId?: string): void;
  setVolume(userId: string, volume: number): void;
  clear(): void;
  levels(): Array<[string, number]>;
  setOutputDevice(id: string): void;
}

export interface VoiceEnvironment {
  join(channelId: string, self: VoiceSelfState): Promise<VoiceGrant>;
  sendSelfState(self: VoiceSelfState): Promise<unknown>;
  isTransient(error: unknown): boolean;
  serverError(error: unknown): { code: string; message: string } | null;
  openMic(config: MicConfig, onNoiseSuppressionLost: () => void): Promise<MicPath>;
  loadRoom(): Promise<CreateVoiceRoom>;
  remote: RemoteVoices;
  audio: {
    resume(): Promise<void>;
    running(): boolean;
    onStateChange(listener: () => void): () => void;
    setDeafened(flag: boolean): void;
    canChooseOutput(): boolean;
    setOutputDevice(id: string): Promise<boolean>;
  };
  shortcuts: {
    register(set: VoiceShortcuts): Promise<ShortcutAnswer>;
    onPushToTalk(listener: (pressed: boolean) => void): () => void;
    onToggleMute(listener: () => void): () => void;
    onToggleDeafen(listener: () => void): () => void;
  };
  storage: {
    /** Both keys as read (already checked); null when absent. */
    read(): Promise<{ voice: StoredVoice | null; volumes: Record<string, number> | null }>;
    writeSettings(value: StoredVoice): void;
    writeVolumes(value: Record<string, number>): void;
  };
  devices: {
    list(): Promise<PlatformDevice[]>;
    onChange(listener: () => void): () => void;
  };
  notify(text: string, kind: 'info' | 'error'): void;
}

export interface VoicePresence {
  meId(): string | null;
  /** The voice-rooms store lists the member in some room. */
  selfInVoice(): boolean;
  /** The realtime connection is `ready`. */
  gatewayReady(): boolean;
  /** A change of the voice-rooms store or of the realtime status; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
}

type Run = { env: VoiceEnvironment; presence: VoicePresence; id: number };

const sameShortcuts = (a: VoiceShortcuts | null, b: VoiceShortcuts) =>
  a !== null &&
  a.pushToTalk === b.pushToTalk &&
  a.toggleMute === b.toggleMute &&
  a.toggleDeafen === b.toggleDeafen;

export class VoiceController {
  readonly store: StoreApi<VoiceState> = createStore<VoiceState>(() => initialVoiceState());

  private run: Run | null = null;
  private runs = 0;
  private epoch = 0;
  private subscriptions: Array<() => void> = [];
  private sync: SelfStateSync | null = null;

  private createRoom: CreateVoiceRoom | null = null;
  private room: VoiceRoom | null = null;
  private published: { track: MediaStreamTrack; quality: string } | null = null;
  private publishQueue: Promise<unknown> = Promise.resolve();

  private rejoinTimer: ReturnType<typeof setTimeout> | null = null;
  private rejoinDue = false;
  private loadTimer: ReturnType<typeof setTimeout> | null = null;
  private settingsTimer: ReturnType<typeof setTimeout> | null = null;
  private volumesTimer: ReturnType<typeof setTimeout> | null = null;
  private contextWatch: (() => void) | null = null;

  private pipeline: MicPath | null = null;
  private opening: object | null = null;
  private micWaiters: Array<{ resolve: (p: MicPath) => void; reject: (e: unknown) => void }> = [];
  private toldFallback = false;

  private lastShortcuts: VoiceShortcuts | null = null;
  private shortcutSeq = 0;

  private get state(): VoiceState {
    return this.store.getState();
  }

  private set(patch: Partial<VoiceState>): void {
    this.store.setState(patch);
  }

  // ---- lifecycle ----

  start(env: VoiceEnvironment, presence: VoicePresence): void {
    this.stop();
    const run: Run = { env, presence, id: ++this.runs };
    this.run = run;
    this.sync = new SelfStateSync({
      send: (s) => env.sendSelfState(s),
      isTransient: (e) => env.isTransient(e),
    });
    this.subscriptions.push(
      env.shortcuts.onPushToTalk((pressed) => {
        if (this.state.pushToTalkHeld === pressed) return;
        this.set({ pushToTalkHeld: pressed });
        this.reconfigure();
      }),
      env.shortcuts.onToggleMute(() => this.toggleMute()),
      env.shortcuts.onToggleDeafen(() => this.toggleDeafen()),
      env.devices.onChange(() => void this.refreshDevices()),
      presence.subscribe(() => {
        this.sync?.flush();
        this.rejoinCheck();
      }),
    );
    const current = () => this.run === run;
    env.storage.read().then(
      (stored) => current() && this.applyStored(stored.voice, stored.volumes),
      () => current() && this.applyStored(null, null),
    );
    this.loadTimer = setTimeout(() => {
      this.loadTimer = null;
      this.loadRoomClient().catch(() => {
        // tried again when a join needs it
      });
    }, BACKGROUND_LOAD_MS);
  }

  stop(): void {
    const run = this.run;
    if (!run) return;
    this.leave();
    this.closeMic();
    for (const unsubscribe of this.subscriptions.splice(0)) unsubscribe();
    this.contextWatch?.();
    this.contextWatch = null;
    if (this.loadTimer !== null) clearTimeout(this.loadTimer);
    this.loadTimer = null;
    if (this.settingsTimer !== null) this.writeSettingsNow();
    if (this.volumesTimer !== null) this.writeVolumesNow();
    run.env.shortcuts
      .register({ pushToTalk: null, toggleMute: null, toggleDeafen: null })
      .catch(() => {});
    run.env.audio.setDeafened(false);
    this.run = null;
    this.sync = null;
    this.lastShortcuts = null;
    this.toldFallback = false;
    this.store.setState(initialVoiceState(), true);
  }

  private applyStored(voice: StoredVoice | null, volumes: Record<string, number> | null): void {
    const run = this.run;
    if (!run) return;
    const base = this.state.settings;
    const settings: VoiceSettings = voice
      ? {
          inputDeviceId: voice.inputDeviceId,
          outputDeviceId: voice.outputDeviceId,
          quality: voice.quality,
          noiseSuppression: voice.noiseSuppression,
          activation: voice.activation,
          sensitivityDb: voice.sensitivityDb,
          shortcuts: voice.shortcuts,
          effect: voice.effect,
        }
      : base;
    const self: SelfState = voice
      ? {
          muted: voice.muted || voice.deafened,
          deafened: voice.deafened,
          mutedBeforeDeafen: voice.mutedBeforeDeafen,
        }
      : this.state.self;
    this.set({ settings, self, volumes: volumes ?? {}, loaded: true });
    run.env.audio.setDeafened(self.deafened);
    if (settings.outputDeviceId !== null && run.env.audio.canChooseOutput())
      this.applyOutput(settings.outputDeviceId);
    void this.refreshDevices();
    this.registerShortcuts();
  }

  // ---- epochs, joining and leaving ----

  private newEpoch(): number {
    this.epoch++;
    this.room = null;
    this.published = null;
    this.publishQueue = Promise.resolve();
    this.sync?.end();
    this.run?.env.remote.clear();
    this.cancelRejoin();
    return this.epoch;
  }

  private cancelRejoin(): void {
    if (this.rejoinTimer !== null) clearTimeout(this.rejoinTimer);
    this.rejoinTimer = null;
    this.rejoinDue = false;
  }

  join(channelId: string): void {
    void this.attempt(channelId, 0);
  }

  /** Activating a channel: joins its room unless voice is off or this client already holds it. */
  enterRoom(channelId: string, voiceFeature: boolean | undefined): void {
    if (shouldEnter(this.state.connection, channelId, voiceFeature)) this.join(channelId);
  }

  leave(): void {
    if (!this.run) return;
    const old = this.room;
    this.newEpoch();
    this.setConnection({ phase: 'idle' });
    old?.disconnect().catch(() => {});
  }

  channelGone(channelId: string): void {
    if (roomChannel(this.state.connection) === channelId) this.leave();
  }

  serverReady(): void {
    this.sync?.resync();
  }

  private live(epoch: number): boolean {
    return this.run !== null && epoch === this.epoch;
  }

  private async attempt(channelId: string, attempt: number): Promise<void> {
    const run = this.run;
    if (!run) return;
    const { env } = run;
    env.audio.resume().catch(() => {});
    const old = this.room;
    const epoch = this.newEpoch();
    old?.disconnect().catch(() => {});
    this.watchContext();
    let room: VoiceRoom | null = null;
    try {
      room = this.createRoom ? this.createRoom(this.callbacksFor(epoch)) : null;
    } catch {
      room = null; // made again below, where a failure counts as the join's
      this.createRoom = null;
    }
    this.setConnection({ phase: 'joining', channelId });
    try {
      await this.waitForMic();
      if (!this.live(epoch)) return;
      if (!room) {
        const create = await this.loadRoomClient();
        if (!this.live(epoch)) return;
        room = create(this.callbacksFor(epoch));
      }
      const sent = wireState(this.state.self);
      const grant = await env.join(channelId, sent);
      if (!this.live(epoch)) return;
      this.room = room;
      await room.connect(grant.url, grant.token);
      if (!this.live(epoch)) return;
      const pipeline = this.pipeline;
      if (!pipeline) throw new Error('voice: the microphone closed while joining');
      await this.publish(room, pipeline);
      if (!this.live(epoch)) return;
      this.sync?.begin(sent);
      this.sync?.update(wireState(this.state.self));
      // The phase change reconfigures the microphone.
      this.setConnection({ phase: 'connected', channelId, quality: 'unknown' });
    } catch (error) {
      if (!this.live(epoch)) return;
      this.room = null;
      room?.disconnect().catch(() => {});
      const problem = this.classify(error);
      if (problem.kind === 'unreachable') log.error(TEXTS.joinFailedLog, error);
      if (attempt >= 1 && problem.kind !== 'microphone') this.enterLost(channelId, attempt);
      else this.setConnection({ phase: 'failed', channelId, problem });
    }
  }

  private classify(error: unknown): JoinProblem {
    const problem = problemOf(error);
    if (problem) return { kind: 'microphone', problem };
    const server = this.run?.env.serverError(error) ?? null;
    if (server) return { kind: 'server', code: server.code, message: server.message };
    return { kind: 'unreachable' };
  }

  private loadRoomClient(): Promise<CreateVoiceRoom> {
    const run = this.run;
    if (!run) return Promise.reject(new Error('voice: not started'));
    return run.env.loadRoom().then((create) => {
      if (this.run === run) this.createRoom = create;
      return create;
    });
  }

  private callbacksFor(epoch: number): VoiceRoomCallbacks {
    const live = () => this.live(epoch);
    const remote = () => this.run!.env.remote;
    return {
      reconnecting: () => {
        const c = this.state.connection;
        if (live() && c.phase === 'connected')
          this.setConnection({ phase: 'reconnecting', channelId: c.channelId });
      },
      reconnected: () => {
        const c = this.state.connection;
        if (!live() || c.phase !== 'reconnecting') return;
        this.setConnection({ phase: 'connected', channelId: c.channelId, quality: 'unknown' });
        this.sync?.flush();
      },
      quality: (quality) => {
        const c = this.state.connection;
        if (live() && c.phase === 'connected' && c.quality !== quality)
          this.setConnection({ ...c, quality });
      },
      track: (identity, track) => {
        if (live()) remote().add(identity, track, this.volumeOf(identity));
      },
      trackGone: (identity, trackId) => {
        if (live()) remote().remove(identity, trackId);
      },
      memberGone: (identity) => {
        if (live()) remote().remove(identity);
      },
      ended: (reason) => {
        if (live()) this.ended(reason);
      },
    };
  }

  private ended(reason: RoomEndReason): void {
    const c = this.state.connection;
    if (reason === 'client') return;
    if (c.phase !== 'joining' && c.phase !== 'connected' && c.phase !== 'reconnecting') return;
    // A drop while joining is reported by the join attempt itself.
    if (reason === 'other' && c.phase === 'joining') return;
    this.newEpoch();
    if (reason === 'duplicate' || reason === 'removed') {
      this.setConnection({ phase: 'replaced', channelId: c.channelId });
    } else if (reason === 'room-deleted') {
      this.setConnection({ phase: 'idle' });
      this.run?.env.notify(TEXTS.roomDeleted, 'info');
    } else {
      this.enterLost(c.channelId, 0);
    }
  }

  private enterLost(channelId: string, rejoins: number): void {
    this.cancelRejoin();
    this.setConnection({ phase: 'lost', channelId, rejoins });
    const run = this.run;
    this.rejoinTimer = setTimeout(() => {
      this.rejoinTimer = null;
      if (this.run !== run) return;
      this.rejoinDue = true;
      this.rejoinCheck();
    }, rejoinDelayMs(rejoins));
  }

  /** Rejoins only once the service has dropped the member, so the new join is not taken for a duplicate. */
  private rejoinCheck(): void {
    const run = this.run;
    const c = this.state.connection;
    if (!run || c.phase !== 'lost' || !this.rejoinDue || c.rejoins >= REJOIN_LIMIT) return;
    if (!run.presence.gatewayReady() || run.presence.selfInVoice()) return;
    void this.attempt(c.channelId, c.rejoins + 1);
  }

  private setConnection(connection: Connection): void {
    this.set({ connection });
    this.updatePlaybackBlocked();
    this.micLifecycle();
  }

  private watchContext(): void {
    if (this.contextWatch || !this.run) return;
    this.contextWatch = this.run.env.audio.onStateChange(() => this.updatePlaybackBlocked());
  }

  private updatePlaybackBlocked(): void {
    const run = this.run;
    const blocked =
      run !== null && this.state.connection.phase === 'connected' && !run.env.audio.running();
    if (blocked !== this.state.playbackBlocked) this.set({ playbackBlocked: blocked });
  }

  async resumePlayback(): Promise<void> {
    const run = this.run;
    if (!run) return;
    await run.env.audio.resume().catch(() => {});
    this.updatePlaybackBlocked();
  }

  // ---- publishing ----

  /** Queues a publication; the promise tells how this one went, the queue goes on regardless. */
  private publish(room: VoiceRoom, pipeline: MicPath): Promise<void> {
    const quality = this.state.settings.quality;
    const track = pipeline.track;
    const request = this.publishQueue.then(async () => {
      if (room !== this.room || pipeline !== this.pipeline) return;
      if (this.state.settings.quality !== quality || pipeline.track !== track) return;
      const p = this.published;
      if (p && p.track === track && p.quality === quality) return;
      const muted = effectiveMute(this.state.self);
      this.published = null;
      await room.publish(track, quality, muted);
      if (room !== this.room) return;
      this.published = { track, quality };
      const now = effectiveMute(this.state.self);
      if (now !== muted) await room.setMuted(now);
    });
    this.publishQueue = request.catch(() => {});
    return request;
  }

  // ---- self state ----

  toggleMute(): void {
    this.applySelf(toggledMute(this.state.self));
  }

  toggleDeafen(): void {
    this.applySelf(toggledDeafen(this.state.self));
  }

  private applySelf(next: SelfState): void {
    const run = this.run;
    const before = effectiveMute(this.state.self);
    this.set({ self: next });
    if (!run) return;
    run.env.audio.setDeafened(next.deafened);
    const after = effectiveMute(next);
    if (after !== before && this.room && this.published) this.room.setMuted(after).catch(() => {});
    this.sync?.update(wireState(next));
    this.scheduleSettingsWrite();
    this.reconfigure();
  }

  // ---- settings, volumes, devices ----

  update(part: Partial<VoiceSettings>): void {
    const before = this.state.settings;
    this.set({ settings: { ...before, ...part } });
    this.scheduleSettingsWrite();
    if ('shortcuts' in part || 'activation' in part) this.registerShortcuts();
    if (part.outputDeviceId !== undefined && part.outputDeviceId !== before.outputDeviceId)
      this.applyOutput(part.outputDeviceId);
    if (part.activation !== undefined && part.activation !== before.activation)
      this.set({ pushToTalkHeld: false });
    this.reconfigure();
  }

  setVolume(userId: string, volume: number): void {
    const v = clampVolume(volume);
    const volumes = { ...this.state.volumes };
    if (v === 1) delete volumes[userId];
    else volumes[userId] = v;
    this.set({ volumes });
    this.run?.env.remote.setVolume(userId, v);
    if (!this.run) return;
    if (this.volumesTimer !== null) clearTimeout(this.volumesTimer);
    this.volumesTimer = setTimeout(() => this.writeVolumesNow(), WRITE_DELAY_MS);
  }

  volumeOf(userId: string): number {
    return Object.hasOwn(this.state.volumes, userId) ? this.state.volumes[userId]! : 1;
  }

  private scheduleSettingsWrite(): void {
    if (!this.run) return;
    if (this.settingsTimer !== null) clearTimeout(this.settingsTimer);
    this.settingsTimer = setTimeout(() => this.writeSettingsNow(), WRITE_DELAY_MS);
  }

  private writeSettingsNow(): void {
    if (this.settingsTimer !== null) clearTimeout(this.settingsTimer);
    this.settingsTimer = null;
    const { loaded, settings, self } = this.state;
    // Writing before the stored record was read would overwrite it with defaults.
    if (!loaded || !this.run) return;
    try {
      this.run.env.storage.writeSettings({ ...settings, ...self });
    } catch {
      // a failed write is not worth bothering the member with
    }
  }

  private writeVolumesNow(): void {
    if (this.volumesTimer !== null) clearTimeout(this.volumesTimer);
    this.volumesTimer = null;
    try {
      this.run?.env.storage.writeVolumes({ ...this.state.volumes });
    } catch {
      // as above
    }
  }

  private applyOutput(id: string | null): void {
    const run = this.run;
    if (!run) return;
    run.env.audio.setOutputDevice(id ?? '').then((ok) => {
      if (this.run !== run) return;
      if (ok) run.env.remote.setOutputDevice(id ?? '');
      else if (id !== null) run.env.notify(TEXTS.outputGone, 'info');
    });
  }

  async refreshDevices(): Promise<void> {
    const run = this.run;
    if (!run) return;
    let listed: PlatformDevice[] = [];
    try {
      listed = await run.env.devices.list();
    } catch {
      listed = [];
    }
    if (this.run !== run) return;
    const chosen = this.state.settings.inputDeviceId;
    const before = effectiveInput(this.state.devices, chosen);
    const devices = buildDeviceList(listed);
    const after = effectiveInput(devices, chosen);
    this.set({ devices });
    if (before.deviceId === after.deviceId && before.fallback === after.fallback) return;
    if (after.fallback) {
      if (this.pipeline && !this.toldFallback) {
        this.toldFallback = true;
        run.env.notify(TEXTS.micFellBack, 'info');
      }
    } else {
      this.toldFallback = false;
    }
    this.reconfigure();
  }

  private registerShortcuts(): void {
    const run = this.run;
    if (!run) return;
    const { activation, shortcuts } = this.state.settings;
    const set: VoiceShortcuts = {
      pushToTalk: activation === 'ptt' ? shortcuts.pushToTalk : null,
      toggleMute: shortcuts.toggleMute,
      toggleDeafen: shortcuts.toggleDeafen,
    };
    if (sameShortcuts(this.lastShortcuts, set)) return;
    this.lastShortcuts = set;
    const seq = ++this.shortcutSeq;
    run.env.shortcuts.register(set).then(
      (answer) => {
        if (this.run === run && seq === this.shortcutSeq) this.set({ shortcuts: answer });
      },
      (error: unknown) => {
        if (this.run !== run) return;
        if (seq === this.shortcutSeq) this.lastShortcuts = null;
        run.env.notify(typeof error === 'string' && error ? error : TEXTS.shortcutsFailed, 'error');
      },
    );
  }

  // ---- microphone ----

  setMonitor(flag: boolean): void {
    if (this.state.monitor === flag) return;
    this.set({ monitor: flag });
    if (flag) this.run?.env.audio.resume().catch(() => {});
    this.micLifecycle();
  }

  setTesting(flag: boolean): void {
    if (this.state.testing === flag) return;
    this.set({ testing: flag });
    if (flag) this.run?.env.audio.resume().catch(() => {});
    this.micLifecycle();
  }

  private micWanted(): boolean {
    const s = this.state;
    return phaseWantsMic(s.connection.phase) || s.monitor || s.testing;
  }

  private currentMicConfig(): MicConfig {
    const s = this.state;
    return micConfig({
      settings: s.settings,
      devices: s.devices,
      muted: s.self.muted,
      deafened: s.self.deafened,
      pushToTalkHeld: s.pushToTalkHeld,
      monitor: s.monitor,
      testing: s.testing,
    });
  }

  private micLifecycle(): void {
    if (!this.run) return;
    if (!this.micWanted()) this.closeMic();
    else if (this.pipeline) this.reconfigure();
    else if (!this.opening) this.openMic();
  }

  private openMic(): void {
    const run = this.run!;
    const token = {};
    this.opening = token;
    this.set({ mic: { state: 'starting' } });
    run.env
      .openMic(this.currentMicConfig(), () => run.env.notify(TEXTS.noiseLost, 'error'))
      .then(
        (pipeline) => {
          if (this.opening !== token || this.run !== run) {
            pipeline.stop();
            return;
          }
          this.opening = null;
          this.pipeline = pipeline;
          pipeline.onLost(() => this.micLost(pipeline));
          this.set({ mic: { state: 'on' } });
          for (const w of this.micWaiters.splice(0)) w.resolve(pipeline);
          void this.refreshDevices();
          if (this.micWanted()) this.reconfigure();
          else this.closeMic();
        },
        (error: unknown) => {
          if (this.opening !== token || this.run !== run) return;
          this.opening = null;
          this.set({
            mic: { state: 'error', problem: problemOf(error) ?? 'failed' },
            testing: false,
            monitor: false,
          });
          for (const w of this.micWaiters.splice(0)) w.reject(error);
        },
      );
  }

  private closeMic(): void {
    this.opening = null;
    for (const w of this.micWaiters.splice(0))
      w.reject(new Error('voice: the microphone was closed'));
    const pipeline = this.pipeline;
    this.pipeline = null;
    if (pipeline) {
      pipeline.onLost(null);
      pipeline.stop();
    }
    const mic = this.state.mic.state;
    if (mic === 'on' || mic === 'starting') this.set({ mic: { state: 'off' } });
  }

  private waitForMic(): Promise<MicPath> {
    if (this.pipeline) return Promise.resolve(this.pipeline);
    return new Promise((resolve, reject) => this.micWaiters.push({ resolve, reject }));
  }

  private reconfigure(options?: { recapture?: boolean }): void {
    const run = this.run;
    const pipeline = this.pipeline;
    if (!run || !pipeline) return;
    pipeline
      .configure(this.currentMicConfig(), options)
      .then(() => {
        if (this.pipeline !== pipeline) return;
        this.set({ mic: { state: 'on' } });
        const room = this.room;
        if (room && this.state.connection.phase !== 'joining') return this.publish(room, pipeline);
      })
      .catch((error: unknown) => {
        if (this.pipeline !== pipeline || this.run !== run) return;
        run.env.notify(MIC_PROBLEM_TOASTS[problemOf(error) ?? 'failed'], 'error');
      });
  }

  private micLost(pipeline: MicPath): void {
    if (this.pipeline !== pipeline) return;
    void this.refreshDevices();
    this.run?.env.notify(TEXTS.micLost, 'info');
    this.reconfigure({ recapture: true });
  }

  // ---- the volumes panel and levels ----

  openRoomPanel(userId: string | null): void {
    this.set({ roomPanel: { open: true, focusUserId: userId } });
  }

  closeRoomPanel(): void {
    this.set({ roomPanel: { open: false, focusUserId: null } });
  }

  inputLevelDb(): number {
    return this.pipeline?.inputLevelDb() ?? SILENCE_DB;
  }

  /** The open pipeline could not capture the chosen device and took the default. */
  micFellBack(): boolean {
    return this.pipeline?.fellBack ?? false;
  }

  sentLevelDb(): number {
    return this.pipeline?.sentLevelDb() ?? SILENCE_DB;
  }

  memberLevels(): Array<[string, number]> {
    return this.run?.env.remote.levels() ?? [];
  }

  meId(): string | null {
    return this.run?.presence.meId() ?? null;
  }

  /** The channel held now; see `heldChannel`. */
  heldChannel(): string | null {
    return heldChannel(this.state.connection);
  }
}

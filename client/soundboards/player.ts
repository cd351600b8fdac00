import { realtimeTiming, type EventOf } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import type { DecodedSound, SoundCache } from './cache.ts';

// Plays soundboard sounds into the audio engine's `soundboard` bus: the plays
// the service announces (when this member can hear them) and local previews.

export type SoundPlayed = EventOf<'sound.played'>;

interface Param {
  value: number;
  setTargetAtTime(target: number, startTime: number, timeConstant: number): unknown;
  cancelScheduledValues(startTime: number): unknown;
}
export interface SoundNode {
  connect(destination: SoundNode): unknown;
  disconnect(): void;
}
interface GainLike extends SoundNode {
  readonly gain: Param;
}
interface SourceLike extends SoundNode {
  buffer: unknown;
  loop: boolean;
  loopStart: number;
  loopEnd: number;
  onended: (() => void) | null;
  start(when?: number, offset?: number): void;
  stop(when?: number): void;
}
interface CompressorLike extends SoundNode {
  readonly threshold: Param;
  readonly knee: Param;
  readonly ratio: Param;
  readonly attack: Param;
  readonly release: Param;
}
/** The part of the audio context the player uses. */
export interface SoundContext {
  readonly currentTime: number;
  createGain(): GainLike;
  createBufferSource(): SourceLike;
  createDynamicsCompressor(): CompressorLike;
}

/** The audio engine as the player sees it. */
export interface PlayerAudio {
  context(): SoundContext;
  bus(): SoundNode;
  resume(): Promise<void>;
  running(): boolean;
}

export interface PlayRecord {
  id: string;
  soundId: string;
  channelId: string | null;
  userId: string | null;
  startedAt: number;
  durationMs: number;
}

export interface PlayerState {
  plays: Readonly<Record<string, PlayRecord>>;
  blocked: boolean;
}

export interface LoopHandle {
  stop(): void;
  setVolume(volume: number): void;
  /** Where in the sound the loop is now, in ms. */
  position(): number;
}

export interface PlayerDeps {
  /** The engine, or null while no voice feature is there to play through. */
  audio(): PlayerAudio | null;
  cache: SoundCache<DecodedSound>;
  /** The service clock (ms). */
  serverNow(): number;
  /** The client's monotonic clock (ms). */
  now(): number;
  /** Subscribes to `sound.played`; returns the unsubscribe. */
  subscribe(handler: (event: SoundPlayed) => void): () => void;
  sleep(ms: number): Promise<void>;
  log(message: string, error: unknown): void;
}

export const MAX_VOICES = 8;
const KEY_TTL_MS = 10_000;
const RECORD_TTL_MS = 40_000;
/** A sound that is ready later than this after its event is not played any more. */
const LATE_MS = 2500;
const RESUME_WAIT_MS = 250;
const FADE_TIME_CONSTANT_S = 0.015;
const FADE_STOP_S = 0.075;

/** A gain of 0 to 2; anything not finite plays at 1. */
export const clampVolume = (v: number): number =>
  Number.isFinite(v) ? Math.min(2, Math.max(0, v)) : 1;

interface Voice {
  source: SourceLike;
  gain: GainLike;
  ctx: SoundContext;
  soundId: string;
  preview: boolean;
  stoppedByOwner: boolean;
  onEnd?: () => void;
}

const INITIAL: PlayerState = { plays: {}, blocked: false };
const never = () => false;

export class SoundPlayer {
  readonly store = createStore<PlayerState>(() => INITIAL);
  private voices: Voice[] = [];
  private previewVoice: Voice | null = null;
  private readonly seen = new Map<string, number>();
  private generation = 0;
  private canHear: (channelId: string) => boolean = never;
  private readonly limiters = new WeakMap<SoundContext, CompressorLike>();

  constructor(private readonly deps: PlayerDeps) {}

  /** Starts playing announced sounds for channels `canHear` accepts; returns the stop. */
  start(canHear: (channelId: string) => boolean): () => void {
    this.canHear = canHear;
    const off = this.deps.subscribe((event) => void this.handle(event));
    return () => {
      off();
      this.canHear = never;
      this.seen.clear();
      this.stopAll();
      this.deps.cache.clear();
      this.store.setState(INITIAL, true);
    };
  }

  async handle(event: SoundPlayed): Promise<void> {
    const key = [event.channelId, event.soundId, event.userId, event.at].join('|');
    const t = this.deps.now();
    for (const [k, at] of this.seen) if (t - at > KEY_TTL_MS) this.seen.delete(k);
    if (this.seen.has(key)) return;
    this.seen.set(key, t);
    if (this.deps.serverNow() - event.at > realtimeTiming.soundMaxAgeMs) return;

    this.record({
      id: key,
      soundId: event.soundId,
      channelId: event.channelId,
      userId: event.userId,
      startedAt: t,
      durationMs: event.durationMs,
    });
    if (!this.canHear(event.channelId)) return;

    const generation = this.generation;
    if (!(await this.ensureRunning())) {
      this.store.setState({ blocked: true });
      return;
    }
    let sound: DecodedSound;
    try {
      sound = await this.deps.cache.get(event.url);
    } catch (error) {
      this.deps.log('soundboard: a sound did not load', error);
      return;
    }
    if (
      generation !== this.generation ||
      this.deps.now() - t > LATE_MS ||
      !this.canHear(event.channelId)
    )
      return;
    if (!this.startVoice(sound, event.volume, event.soundId, false)) return;
    const current = this.store.getState().plays[event.soundId];
    this.store.setState({
      blocked: false,
      ...(current?.id === key
        ? {
            plays: {
              ...this.store.getState().plays,
              [event.soundId]: {
                ...current,
                startedAt: this.deps.now(),
                durationMs: Math.round(sound.duration * 1000),
              },
            },
          }
        : {}),
    });
  }

  /** Plays a sound for this member alone; a failed load goes to the caller. */
  async preview(sound: { id: string; url: string; volume: number }): Promise<void> {
    const audio = this.deps.audio();
    const resumed = audio ? audio.resume().catch(() => {}) : Promise.resolve();
    this.stopCurrentPreview();
    const generation = this.generation;
    const decoded = await this.deps.cache.get(sound.url);
    await resumed;
    if (generation !== this.generation) return;
    this.stopCurrentPreview();
    const voice = this.startVoice(decoded, sound.volume, sound.id, true);
    if (!voice) return;
    this.previewVoice = voice;
    const t = this.deps.now();
    this.record({
      id: `preview|${sound.id}|${t}`,
      soundId: sound.id,
      channelId: null,
      userId: null,
      startedAt: t,
      durationMs: Math.round(decoded.duration * 1000),
    });
  }

  stopPreview(soundId: string): void {
    this.stopCurrentPreview();
    const plays = this.store.getState().plays;
    const record = plays[soundId];
    if (record && record.channelId === null) {
      const { [soundId]: _gone, ...rest } = plays;
      this.store.setState({ plays: rest });
    }
  }

  /** Loops a selection of a decoded sound as the current preview (for trimming). */
  loop(
    sound: DecodedSound,
    selection: { startMs: number; endMs: number },
    volume: number,
    onEnd?: () => void,
  ): LoopHandle | null {
    this.stopCurrentPreview();
    const voice = this.startVoice(sound, volume, '', true, selection, onEnd);
    if (!voice) return null;
    this.previewVoice = voice;
    const startedAt = this.deps.now();
    const length = Math.max(1, selection.endMs - selection.startMs);
    return {
      stop: () => {
        voice.stoppedByOwner = true;
        this.stopVoice(voice);
      },
      setVolume: (v) => {
        voice.gain.gain.cancelScheduledValues(voice.ctx.currentTime);
        voice.gain.gain.setTargetAtTime(
          clampVolume(v),
          voice.ctx.currentTime,
          FADE_TIME_CONSTANT_S,
        );
      },
      position: () => selection.startMs + ((this.deps.now() - startedAt) % length),
    };
  }

  stopAll(): void {
    this.generation++;
    for (const voice of [...this.voices]) this.stopVoice(voice);
    this.store.setState({ plays: {} });
  }

  warm(urls: readonly string[]): () => void {
    return this.deps.cache.warm(urls);
  }

  /** Resumes the audio context; answers whether it runs now. */
  async unblock(): Promise<boolean> {
    const audio = this.deps.audio();
    if (!audio) return false;
    await audio.resume().catch(() => {});
    const running = audio.running();
    if (running) this.store.setState({ blocked: false });
    return running;
  }

  /** How many sounds play right now. */
  playing(): number {
    return this.voices.length;
  }

  private record(play: PlayRecord): void {
    const plays: Record<string, PlayRecord> = {};
    for (const [id, r] of Object.entries(this.store.getState().plays))
      if (play.startedAt - r.startedAt < RECORD_TTL_MS) plays[id] = r;
    plays[play.soundId] = play;
    this.store.setState({ plays });
  }

  private async ensureRunning(): Promise<boolean> {
    const audio = this.deps.audio();
    if (!audio) return false;
    if (audio.running()) return true;
    await Promise.race([audio.resume().catch(() => {}), this.deps.sleep(RESUME_WAIT_MS)]);
    return audio.running();
  }

  private limiter(ctx: SoundContext, bus: SoundNode): CompressorLike {
    let limiter = this.limiters.get(ctx);
    if (!limiter) {
      limiter = ctx.createDynamicsCompressor();
      limiter.threshold.value = -3;
      limiter.knee.value = 0;
      limiter.ratio.value = 20;
      limiter.attack.value = 0.002;
      limiter.release.value = 0.2;
      limiter.connect(bus);
      this.limiters.set(ctx, limiter);
    }
    return limiter;
  }

  private startVoice(
    sound: DecodedSound,
    volume: number,
    soundId: string,
    preview: boolean,
    range?: { startMs: number; endMs: number },
    onEnd?: () => void,
  ): Voice | null {
    const audio = this.deps.audio();
    if (!audio) return null;
    if (this.voices.length >= MAX_VOICES) {
      const victim = this.voices.find((v) => !v.preview) ?? this.voices[0];
      if (victim) this.stopVoice(victim);
    }
    const ctx = audio.context();
    const source = ctx.createBufferSource();
    const gain = ctx.createGain();
    source.buffer = sound;
    gain.gain.value = clampVolume(volume);
    source.connect(gain);
    gain.connect(this.limiter(ctx, audio.bus()));
    const voice: Voice = { source, gain, ctx, soundId, preview, stoppedByOwner: false };
    if (onEnd) voice.onEnd = onEnd;
    source.onended = () => {
      const index = this.voices.indexOf(voice);
      if (index < 0) return; // stopped: already removed
      this.voices.splice(index, 1);
      if (this.previewVoice === voice) this.previewVoice = null;
      gain.disconnect();
      if (!voice.stoppedByOwner) voice.onEnd?.();
    };
    this.voices.push(voice);
    if (range) {
      source.loop = true;
      source.loopStart = range.startMs / 1000;
      source.loopEnd = range.endMs / 1000;
      source.start(0, range.startMs / 1000);
    } else source.start();
    return voice;
  }

  private stopVoice(voice: Voice): void {
    const index = this.voices.indexOf(voice);
    if (index < 0) return;
    this.voices.splice(index, 1);
    if (this.previewVoice === voice) this.previewVoice = null;
    const now = voice.ctx.currentTime;
    voice.gain.gain.cancelScheduledValues(now);
    voice.gain.gain.setTargetAtTime(0, now, FADE_TIME_CONSTANT_S);
    try {
      voice.source.stop(now + FADE_STOP_S);
    } catch {
      // a source that has already ended cannot be stopped again
    }
  }

  private stopCurrentPreview(): void {
    if (this.previewVoice) this.stopVoice(this.previewVoice);
  }
}

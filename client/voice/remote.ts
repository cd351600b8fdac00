import type { AnalyserLike, AudioContextLike, GainNodeLike, NodeLike } from './audioGraph.ts';
import { approach } from './engine.ts';
import { levelDb } from './level.ts';

// The received voices, one entry per member. Chromium delivers nothing from a
// received stream that only feeds a stream source, so each track is also bound
// to a muted playback element.

const TAP_SAMPLES = 1024;
const MEMBER_GAIN_TIME_CONSTANT_S = 0.02;

/** A playback element as far as received voices use it. */
export interface PlaybackElement {
  muted: boolean;
  srcObject: MediaProvider | null;
  play(): Promise<void>;
  pause(): void;
  setSinkId?: (id: string) => Promise<void>;
}

export interface RemoteAudioDeps {
  context: () => AudioContextLike;
  /** The `voice` bus every member's gain feeds. */
  voiceBus: () => GainNodeLike;
  stream: (track: MediaStreamTrack) => MediaStream;
  element: () => PlaybackElement;
}

interface Entry {
  track: MediaStreamTrack;
  source: NodeLike;
  gain: GainNodeLike;
  tap: AnalyserLike;
  element: PlaybackElement;
}

export class RemoteAudio {
  private readonly entries = new Map<string, Entry>();
  private readonly buffer = new Float32Array(TAP_SAMPLES);
  private sinkId: string | null = null;

  constructor(private readonly deps: RemoteAudioDeps) {}

  /** Adds (or replaces) a member's track at the given volume. */
  add(userId: string, track: MediaStreamTrack, volume: number): void {
    this.remove(userId);
    const ctx = this.deps.context();
    const stream = this.deps.stream(track);
    const source = ctx.createMediaStreamSource(stream);
    const gain = ctx.createGain();
    gain.gain.value = volume;
    // The tap reads the voice as received, so a member turned down locally still shows as speaking.
    const tap = ctx.createAnalyser();
    tap.fftSize = TAP_SAMPLES;
    source.connect(gain);
    source.connect(tap);
    gain.connect(this.deps.voiceBus());
    const element = this.deps.element();
    element.muted = true;
    element.srcObject = stream;
    this.route(element);
    element.play().catch(() => {
      // a muted element may still be refused before a gesture; the graph plays regardless
    });
    this.entries.set(userId, { track, source, gain, tap, element });
  }

  /** Removes a member's entry; with a track id, only when that is still the member's track. */
  remove(userId: string, trackId?: string): void {
    const entry = this.entries.get(userId);
    if (!entry || (trackId !== undefined && entry.track.id !== trackId)) return;
    this.entries.delete(userId);
    entry.source.disconnect();
    entry.gain.disconnect();
    entry.tap.disconnect();
    entry.element.pause();
    entry.element.srcObject = null;
  }

  has(userId: string): boolean {
    return this.entries.has(userId);
  }

  setVolume(userId: string, volume: number): void {
    const entry = this.entries.get(userId);
    if (!entry) return;
    approach(entry.gain, volume, this.deps.context().currentTime, MEMBER_GAIN_TIME_CONSTANT_S);
  }

  clear(): void {
    for (const userId of [...this.entries.keys()]) this.remove(userId);
  }

  /** Each member's level over the last 1024 samples. */
  levels(): Array<[userId: string, db: number]> {
    const out: Array<[string, number]> = [];
    for (const [userId, entry] of this.entries) {
      entry.tap.getFloatTimeDomainData(this.buffer);
      out.push([userId, levelDb(this.buffer)]);
    }
    return out;
  }

  /** Routes every element, and those added later, to this output ('' is the default). */
  setOutputDevice(id: string): void {
    this.sinkId = id;
    for (const entry of this.entries.values()) this.route(entry.element);
  }

  private route(element: PlaybackElement): void {
    if (this.sinkId === null || typeof element.setSinkId !== 'function') return;
    element.setSinkId(this.sinkId).catch(() => {
      // the element is muted; the context carries the sound
    });
  }
}

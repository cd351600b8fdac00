// The voice session's audio engine and state as other features see them. The
// voice feature plugs itself in at install; until then nothing can be heard.

/** The engine's part that soundboard playback needs; `context()` is the shared 48 kHz context. */
export interface AudioEnginePort {
  context(): unknown;
  bus(name: 'soundboard'): unknown;
  resume(): Promise<void>;
  running(): boolean;
  setBusVolume(name: 'soundboard', volume: number): void;
  busVolume(name: 'soundboard'): number;
  isDeafened(): boolean;
}

export interface AudioPort {
  engine: AudioEnginePort;
  /** The voice session's connection: its phase and, outside `idle`, its channel. */
  connection(): { phase: string; channelId?: string };
  /** The channel the voice session holds (joining, in it, or rejoining), or null. */
  heldChannel(): string | null;
  /** Tells about every change of the voice session's state; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
}

let plugged: AudioPort | null = null;
const listeners = new Set<() => void>();

export function plugAudio(port: AudioPort): void {
  plugged = port;
  for (const listener of [...listeners]) listener();
}

/** The plugged audio, or null while no voice feature is installed. */
export function audio(): AudioPort | null {
  return plugged;
}

/** Tells when audio is plugged; returns the unsubscribe. */
export function onAudioPlugged(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

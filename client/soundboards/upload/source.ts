import { limits } from '@jabberden/contract';
import { FULL_QUALITY_RATE, fileProblem, peakEnvelope, previewRate, SourceError } from './rules.ts';

// Reading a picked file into what the add view works with. The platform's parts
// (probing with a media player, decoding) come in as functions, so that the order
// of the checks can be tested on its own.

export interface Decoded {
  sampleRate: number;
  length: number;
  duration: number;
  numberOfChannels: number;
  getChannelData(channel: number): Float32Array;
}

export interface ProbeResult {
  /** whole ms, when the player gives a finite length */
  durationMs?: number;
  /** when the player reports tracks */
  audioTracks?: number;
}

export interface SourceFile {
  name: string;
  size: number;
  type: string;
}

export interface ReadDeps<F extends SourceFile> {
  probe(file: F, signal: AbortSignal): Promise<ProbeResult>;
  decode(file: F, rate: number, signal: AbortSignal): Promise<Decoded>;
}

export interface SoundSource<F extends SourceFile = SourceFile> {
  file: F;
  audio: Decoded;
  durationMs: number;
  peaks: Float32Array;
  silent: boolean;
  reducedQuality: boolean;
}

/** Thrown when a newer reading or closing abandoned this one; nobody shows it. */
export class Abandoned extends Error {
  constructor() {
    super('abandoned');
    this.name = 'Abandoned';
  }
}

function check(signal: AbortSignal): void {
  if (signal.aborted) throw new Abandoned();
}

/** Reads a file; a problem is a `SourceError`, an abandonment `Abandoned`. */
export async function readSource<F extends SourceFile>(
  file: F,
  deps: ReadDeps<F>,
  signal: AbortSignal,
): Promise<SoundSource<F>> {
  const problem = fileProblem(file);
  if (problem) throw new SourceError(problem);
  let probed: ProbeResult;
  try {
    probed = await deps.probe(file, signal);
  } catch {
    probed = {};
  }
  check(signal);
  const max = limits.soundSourceMaxDurationMs;
  if (probed.durationMs !== undefined && probed.durationMs > max)
    throw new SourceError({ kind: 'too_long', durationMs: probed.durationMs });
  const rate = previewRate(probed.durationMs);
  let audio: Decoded;
  try {
    audio = await deps.decode(file, rate, signal);
  } catch {
    check(signal);
    throw new SourceError({ kind: probed.audioTracks === 0 ? 'no_audio' : 'undecodable' });
  }
  check(signal);
  if (audio.length === 0 || !(audio.duration > 0)) throw new SourceError({ kind: 'no_audio' });
  const durationMs = Math.round(audio.duration * 1000);
  if (durationMs > max) throw new SourceError({ kind: 'too_long', durationMs });
  const channels: Float32Array[] = [];
  for (let c = 0; c < audio.numberOfChannels; c++) channels.push(audio.getChannelData(c));
  const { peaks, silent } = peakEnvelope(channels, audio.sampleRate);
  return {
    file,
    audio,
    durationMs,
    peaks,
    silent,
    reducedQuality: audio.sampleRate < FULL_QUALITY_RATE,
  };
}

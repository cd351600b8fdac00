// Cutting and evening out sounds with ffmpeg. The programs are started with an argument
// list, never through a shell, and only ever on paths this service chose itself.
import { limits } from '@jabberden/contract';
import { spawn } from 'node:child_process';
import { ApiFailure } from '../http/errors.ts';

export interface AudioTools {
  ffmpeg: string;
  ffprobe: string;
  /** one probe or cut longer than this is stopped and counts as failed */
  timeoutMs: number;
}

export const defaultAudioTools = (): AudioTools => ({
  ffmpeg: 'ffmpeg',
  ffprobe: 'ffprobe',
  timeoutMs: 60_000,
});

/** What the stored sounds are: Opus in Ogg at the client's audio rate. */
export const SOUND_MIME = 'audio/ogg';
export const SOUND_FILE_NAME = 'geluid.ogg';

// EBU R128: every sound lands at the same perceived loudness, peaks kept under -1.5 dBTP.
const LOUDNESS = 'loudnorm=I=-16:TP=-1.5:LRA=11';

export const audioFailures = {
  notAudio: () =>
    new ApiFailure(
      'unsupported_media',
      'Jabberden haalt hier geen geluid uit. Probeer een mp3, m4a of wav, of een gewone mp4-video.',
    ),
  noAudio: () =>
    new ApiFailure(
      'unsupported_media',
      'Er zit geen geluid in dit bestand. Kies een bestand waar wel iets in te horen is.',
    ),
  sourceTooLong: () =>
    new ApiFailure(
      'bad_request',
      `Jabberden knipt uit bestanden van hooguit ${limits.soundSourceMaxDurationMs / 60000} minuten. Knip er eerst grofweg het stuk uit dat je wilt.`,
    ),
  startPastEnd: () => new ApiFailure('bad_request', 'Het begin ligt na het einde van het bestand.'),
  cutFailed: () =>
    new ApiFailure(
      'unsupported_media',
      'De server kon dit geluid niet knippen. Probeer het met een ander bestand.',
    ),
  tooSlow: () =>
    new ApiFailure(
      'unsupported_media',
      'Het knippen van dit geluid duurde te lang. Probeer het met een ander bestand.',
    ),
  noTools: () =>
    new ApiFailure('provider_unavailable', 'De server kan nu geen geluiden maken.', undefined, 503),
};

interface RunResult {
  code: number | null;
  stdout: string;
  stderr: string;
  timedOut: boolean;
}

const OUTPUT_CAP = 256 * 1024;

function run(program: string, args: string[], timeoutMs: number): Promise<RunResult> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], shell: false });
    let stdout = '';
    let stderr = '';
    let timedOut = false;
    child.stdout.setEncoding('utf8');
    child.stderr.setEncoding('utf8');
    child.stdout.on('data', (d: string) => {
      if (stdout.length < OUTPUT_CAP) stdout += d;
    });
    child.stderr.on('data', (d: string) => {
      if (stderr.length < OUTPUT_CAP) stderr += d;
    });
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill('SIGKILL');
    }, timeoutMs);
    child.on('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    child.on('close', (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr, timedOut });
    });
  });
}

async function runTool(program: string, args: string[], timeoutMs: number): Promise<RunResult> {
  try {
    return await run(program, args, timeoutMs);
  } catch (err) {
    console.error(`soundboards: ${program} could not be started:`, (err as Error).message);
    throw audioFailures.noTools();
  }
}

// The file: protocol keeps ffmpeg from reading a path as another protocol or an option.
const fileArg = (path: string) => `file:${path}`;

export interface Probe {
  /** null when the container does not say */
  durationMs: number | null;
  audioStreams: number;
}

/** The length and audio streams of a media file; null when it is no media ffprobe can read. */
export async function probe(
  tools: AudioTools,
  path: string,
  demuxer: string,
): Promise<Probe | null> {
  const r = await runTool(
    tools.ffprobe,
    [
      '-v',
      'error',
      '-protocol_whitelist',
      'file',
      '-f',
      demuxer,
      '-show_entries',
      'format=duration:stream=codec_type',
      '-of',
      'json',
      fileArg(path),
    ],
    tools.timeoutMs,
  );
  if (r.timedOut || r.code !== 0) return null;
  let info: { format?: { duration?: string }; streams?: Array<{ codec_type?: string }> };
  try {
    info = JSON.parse(r.stdout) as typeof info;
  } catch {
    return null;
  }
  if (!info.format) return null;
  const seconds = Number(info.format.duration);
  return {
    durationMs: Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : null,
    audioStreams: (info.streams ?? []).filter((s) => s.codec_type === 'audio').length,
  };
}

const seconds = (ms: number) => (ms / 1000).toFixed(3);

/**
 * Cuts `startMs`..`endMs` of the first audio stream of `input`, evens out its loudness and
 * writes it to `output` (which must not exist). `demuxer` names the input's container.
 * Answers the stored length in milliseconds.
 */
export async function cutSound(
  tools: AudioTools,
  input: string,
  output: string,
  startMs: number,
  endMs: number,
  demuxer: string,
): Promise<number> {
  const r = await runTool(
    tools.ffmpeg,
    [
      '-hide_banner',
      '-nostdin',
      '-v',
      'error',
      '-n',
      '-ss',
      seconds(startMs),
      '-t',
      seconds(endMs - startMs),
      '-protocol_whitelist',
      'file',
      '-f',
      demuxer,
      '-i',
      fileArg(input),
      '-map',
      '0:a:0',
      '-vn',
      '-sn',
      '-dn',
      '-map_metadata',
      '-1',
      '-af',
      LOUDNESS,
      '-ar',
      '48000',
      '-c:a',
      'libopus',
      '-b:a',
      '128k',
      '-f',
      'ogg',
      fileArg(output),
    ],
    tools.timeoutMs,
  );
  if (r.timedOut) throw audioFailures.tooSlow();
  if (r.code !== 0) {
    console.error(`soundboards: ffmpeg failed (${r.code}): ${r.stderr.trim().slice(0, 500)}`);
    throw audioFailures.cutFailed();
  }
  const made = await probe(tools, output, 'ogg');
  if (!made || made.audioStreams === 0 || made.durationMs === null) {
    console.error('soundboards: ffmpeg wrote no readable sound');
    throw audioFailures.cutFailed();
  }
  return Math.max(1, Math.min(made.durationMs, limits.soundMaxDurationMs));
}

/** At most this many cuts run at once; the others wait their turn. */
export class CutQueue {
  private running = 0;
  private readonly waiting: Array<() => void> = [];
  constructor(private readonly max: number) {}

  async run<T>(work: () => Promise<T>): Promise<T> {
    if (this.running >= this.max) await new Promise<void>((r) => this.waiting.push(r));
    this.running++;
    try {
      return await work();
    } finally {
      this.running--;
      this.waiting.shift()?.();
    }
  }
}

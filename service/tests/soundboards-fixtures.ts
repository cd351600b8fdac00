// Sound sources made on the spot, and the sound upload as the client sends it.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const exec = promisify(execFile);

/**
 * A PCM WAV file: a sine of `hz` at `amplitude` (0..1) for `seconds`, or, with `bytes`,
 * exactly that many bytes of file (the tone runs on as long as it fits).
 */
export function wav(
  opts: { seconds?: number; rate?: number; amplitude?: number; hz?: number; bytes?: number } = {},
): Buffer {
  const rate = opts.rate ?? 48000;
  const amplitude = opts.amplitude ?? 0.5;
  const hz = opts.hz ?? 440;
  const dataBytes =
    opts.bytes !== undefined ? opts.bytes - 44 : Math.round((opts.seconds ?? 3) * rate) * 2;
  const frames = Math.floor(dataBytes / 2);
  const out = Buffer.alloc(44 + dataBytes);
  out.write('RIFF', 0, 'latin1');
  out.writeUInt32LE(36 + dataBytes, 4);
  out.write('WAVE', 8, 'latin1');
  out.write('fmt ', 12, 'latin1');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20); // PCM
  out.writeUInt16LE(1, 22); // mono
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'latin1');
  out.writeUInt32LE(dataBytes, 40);
  for (let i = 0; i < frames; i++) {
    const v = Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * amplitude * 32767);
    out.writeInt16LE(v, 44 + i * 2);
  }
  return out;
}

export interface SoundFields {
  name?: string;
  emoji?: string;
  startMs?: number | string;
  endMs?: number | string;
  volume?: number | string;
}

/** `sounds.create`: the fields, then the file in part `file`. */
export async function uploadSound(
  base: string,
  token: string,
  boardId: string,
  data: Buffer,
  fields: SoundFields = {},
  type = 'audio/wav',
  fileName = 'toeter.wav',
) {
  const form = new FormData();
  const all = { name: 'Toeter', startMs: 0, endMs: 1000, ...fields };
  for (const [k, v] of Object.entries(all)) form.append(k, String(v));
  form.append('file', new Blob([new Uint8Array(data)], { type }), fileName);
  const res = await fetch(`${base}/api/soundboards/${boardId}/sounds`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  return { status: res.status, body: (await res.json()) as any }; // eslint-disable-line @typescript-eslint/no-explicit-any
}

/** What ffprobe reads in a file: its first stream's codec and rate, and the length in ms. */
export async function probeFile(path: string) {
  const { stdout } = await exec('ffprobe', [
    '-v',
    'error',
    '-show_entries',
    'format=duration:stream=codec_name,sample_rate',
    '-of',
    'json',
    path,
  ]);
  const info = JSON.parse(stdout) as {
    format: { duration: string };
    streams: Array<{ codec_name: string; sample_rate: string }>;
  };
  return {
    codec: info.streams[0]?.codec_name,
    rate: Number(info.streams[0]?.sample_rate),
    durationMs: Number(info.format.duration) * 1000,
  };
}

/** The integrated loudness (LUFS) of a file, measured by decoding all of it. */
export async function loudness(path: string): Promise<number> {
  const { stderr } = await exec('ffmpeg', [
    '-nostdin',
    '-i',
    path,
    '-af',
    'ebur128',
    '-f',
    'null',
    '-',
  ]);
  const all = [...stderr.matchAll(/^\s+I:\s+(-?[\d.]+) LUFS/gm)];
  return Number(all[all.length - 1]![1]);
}

import { limits } from '@jabberden/contract';
import { describe, expect, it, vi } from 'vitest';
import { SourceError } from './rules.ts';
import { Abandoned, readSource, type Decoded, type ProbeResult, type ReadDeps } from './source.ts';

// Reading a file with a probe and a decoder that stand in for the platform's.

const file = (over: Partial<{ name: string; size: number; type: string }> = {}) => ({
  name: 'geluid.mp3',
  size: 1000,
  type: 'audio/mpeg',
  ...over,
});

function decoded(seconds: number, rate: number, value = 0.5): Decoded {
  const data = new Float32Array(Math.round(seconds * rate)).fill(value);
  return {
    sampleRate: rate,
    length: data.length,
    duration: data.length / rate,
    numberOfChannels: 1,
    getChannelData: () => data,
  };
}

function deps(
  probe: ProbeResult | (() => Promise<ProbeResult>),
  decode: (rate: number) => Promise<Decoded>,
) {
  const rates: number[] = [];
  const reading: ReadDeps<ReturnType<typeof file>> = {
    probe: typeof probe === 'function' ? probe : async () => probe,
    decode: (_f, rate) => {
      rates.push(rate);
      return decode(rate);
    },
  };
  return { reading, rates };
}

const kindOf = async (promise: Promise<unknown>) => {
  try {
    await promise;
    return 'read';
  } catch (e) {
    return e instanceof SourceError ? e.problem.kind : String(e);
  }
};

const signal = () => new AbortController().signal;

describe('reading a file', () => {
  it('decodes at the rate its probed length allows, and says when that is duller', async () => {
    const { reading, rates } = deps({ durationMs: 600_000, audioTracks: 1 }, async (rate) =>
      decoded(2, rate),
    );
    const source = await readSource(file(), reading, signal());
    expect(rates).toEqual([13000]);
    expect(source).toMatchObject({ durationMs: 2000, reducedQuality: true, silent: false });
    expect(source.peaks.length).toBe(200 * 2);
  });

  it('reads a 4 minute source at full quality', async () => {
    const { reading, rates } = deps({ durationMs: 240_000 }, async (rate) => decoded(1, rate));
    expect((await readSource(file(), reading, signal())).reducedQuality).toBe(false);
    expect(rates).toEqual([34000]);
  });

  it('accepts a silent file and marks it', async () => {
    const { reading } = deps({}, async (rate) => decoded(1, rate, 0.0005));
    expect((await readSource(file(), reading, signal())).silent).toBe(true);
  });

  it.each([
    {
      what: 'a file too large, before any probe',
      f: file({ size: limits.soundUploadMaxBytes + 1 }),
      probe: {},
      decode: async () => decoded(1, 16000),
      kind: 'too_large',
    },
    {
      what: 'a text file',
      f: file({ type: 'text/plain' }),
      probe: {},
      decode: async () => decoded(1, 16000),
      kind: 'not_media',
    },
    {
      what: 'a probed length over ten minutes',
      f: file(),
      probe: { durationMs: limits.soundSourceMaxDurationMs + 1 },
      decode: async () => decoded(1, 16000),
      kind: 'too_long',
    },
    {
      what: 'a decoded length over ten minutes the probe missed',
      f: file(),
      probe: {},
      decode: async () => decoded(600.001, 8000),
      kind: 'too_long',
    },
    {
      what: 'a failed decode of a file the probe saw no audio in',
      f: file({ type: 'video/mp4' }),
      probe: { durationMs: 2000, audioTracks: 0 },
      decode: () => Promise.reject(new Error('EncodingError')),
      kind: 'no_audio',
    },
    {
      what: 'a failed decode when the probe could not tell',
      f: file({ type: '' }),
      probe: {},
      decode: () => Promise.reject(new Error('EncodingError')),
      kind: 'undecodable',
    },
    {
      what: 'a decode without frames',
      f: file(),
      probe: {},
      decode: async () => decoded(0, 16000),
      kind: 'no_audio',
    },
  ])('refuses $what: $kind', async ({ f, probe, decode, kind }) => {
    const { reading } = deps(probe, decode);
    expect(await kindOf(readSource(f, reading, signal()))).toBe(kind);
  });

  it('goes on without facts when the probe fails', async () => {
    const { reading, rates } = deps(
      () => Promise.reject(new Error('no player')),
      async (rate) => decoded(1, rate),
    );
    expect((await readSource(file(), reading, signal())).durationMs).toBe(1000);
    expect(rates).toEqual([16000]);
  });

  it('ends an abandoned reading without a problem and without decoding', async () => {
    const controller = new AbortController();
    const decode = vi.fn(async (rate: number) => decoded(1, rate));
    const { reading } = deps(async () => {
      controller.abort();
      return {};
    }, decode);
    await expect(readSource(file(), reading, controller.signal)).rejects.toBeInstanceOf(Abandoned);
    expect(decode).not.toHaveBeenCalled();
  });
});

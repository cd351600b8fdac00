import { describe, expect, it, vi } from 'vitest';
import { MicrophoneError } from '../mic.ts';
import { captureConstraints, captureProblem, captureStream, micProfile } from './capture.ts';

const named = (name: string) => Object.assign(new Error(name), { name });
const stream = {} as MediaStream;

describe('capture constraints', () => {
  it.each([
    { quality: 'spraak', echo: true, channels: 1 },
    { quality: 'studio', echo: false, channels: 2 },
    { quality: 'max', echo: false, channels: 2 },
  ] as const)('$quality: echo cancellation $echo, ideally $channels channels', (c) => {
    const { audio, video } = captureConstraints(null, micProfile(c.quality));
    expect(video).toBe(false);
    expect(audio).toMatchObject({
      echoCancellation: c.echo,
      noiseSuppression: false,
      autoGainControl: false,
      voiceIsolation: false,
      channelCount: { ideal: c.channels },
      sampleRate: { ideal: 48_000 },
    });
    expect(audio).not.toHaveProperty('deviceId');
  });

  it('asks for exactly the chosen device', () => {
    const { audio } = captureConstraints('usb-1', micProfile('spraak'));
    expect(audio).toMatchObject({ deviceId: { exact: 'usb-1' } });
  });
});

describe('capture problems', () => {
  it.each([
    ['NotAllowedError', 'denied'],
    ['SecurityError', 'denied'],
    ['PermissionDeniedError', 'denied'],
    ['NotFoundError', 'missing'],
    ['OverconstrainedError', 'missing'],
    ['DevicesNotFoundError', 'missing'],
    ['NotReadableError', 'busy'],
    ['AbortError', 'busy'],
    ['TrackStartError', 'busy'],
    ['NotSupportedError', 'unsupported'],
    ['SomethingElse', 'failed'],
  ])('%s is %s', (name, problem) => {
    expect(captureProblem(named(name), true)).toBe(problem);
  });

  it('reads a type error as unsupported only where capture is missing', () => {
    expect(captureProblem(new TypeError('x'), false)).toBe('unsupported');
    expect(captureProblem(new TypeError('x'), true)).toBe('failed');
    expect(captureProblem('odd', true)).toBe('failed');
  });
});

describe('capturing', () => {
  it('falls back to the default device when the chosen one is missing', async () => {
    const getUserMedia = vi
      .fn()
      .mockRejectedValueOnce(named('OverconstrainedError'))
      .mockResolvedValueOnce(stream);
    const got = await captureStream({ getUserMedia }, 'gone', micProfile('spraak'));
    expect(got).toEqual({ stream, fellBack: true });
    expect(getUserMedia.mock.calls[1]![0].audio).not.toHaveProperty('deviceId');
  });

  it('reports any other failure of the chosen device with its own problem', async () => {
    const getUserMedia = vi.fn().mockRejectedValue(named('NotReadableError'));
    const error = await captureStream({ getUserMedia }, 'usb', micProfile('spraak')).catch(
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(MicrophoneError);
    expect(error).toMatchObject({ problem: 'busy', message: 'microphone: busy' });
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('reports the fallback failing with the fallback problem', async () => {
    const getUserMedia = vi
      .fn()
      .mockRejectedValueOnce(named('NotFoundError'))
      .mockRejectedValueOnce(named('NotAllowedError'));
    await expect(
      captureStream({ getUserMedia }, 'usb', micProfile('spraak')),
    ).rejects.toMatchObject({ problem: 'denied' });
  });

  it('does not retry a missing default device', async () => {
    const getUserMedia = vi.fn().mockRejectedValue(named('NotFoundError'));
    await expect(captureStream({ getUserMedia }, null, micProfile('max'))).rejects.toMatchObject({
      problem: 'missing',
    });
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('is unsupported without a capture facility', async () => {
    await expect(captureStream(undefined, null, micProfile('spraak'))).rejects.toMatchObject({
      problem: 'unsupported',
    });
    await expect(captureStream({}, 'usb', micProfile('spraak'))).rejects.toMatchObject({
      problem: 'unsupported',
    });
  });

  it('marks a first request that succeeds as no fallback', async () => {
    const getUserMedia = vi.fn().mockResolvedValue(stream);
    expect(await captureStream({ getUserMedia }, 'usb', micProfile('studio'))).toEqual({
      stream,
      fellBack: false,
    });
  });
});

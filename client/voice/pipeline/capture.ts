import { MicrophoneError, type MicProblem } from '../mic.ts';
import { PUBLISH_PROFILES } from '../room/types.ts';
import type { Quality } from '../settings.ts';

// What the pipeline asks of the platform's capture, and how its failures read as problems.

export interface MicProfile {
  stereo: boolean;
  /** Echo cancellation by the platform and the compressor stage. */
  processing: boolean;
}

export function micProfile(quality: Quality): MicProfile {
  return { stereo: PUBLISH_PROFILES[quality].stereo, processing: quality === 'spraak' };
}

export const CAPTURE_RATE = 48_000;

export function captureConstraints(
  deviceId: string | null,
  profile: MicProfile,
): MediaStreamConstraints {
  const audio: MediaTrackConstraints & { voiceIsolation?: boolean } = {
    echoCancellation: profile.processing,
    noiseSuppression: false,
    autoGainControl: false,
    voiceIsolation: false,
    channelCount: { ideal: profile.stereo ? 2 : 1 },
    sampleRate: { ideal: CAPTURE_RATE },
  };
  if (deviceId !== null) audio.deviceId = { exact: deviceId };
  return { audio, video: false };
}

const BY_NAME: Record<string, MicProblem> = {
  NotAllowedError: 'denied',
  SecurityError: 'denied',
  PermissionDeniedError: 'denied',
  NotFoundError: 'missing',
  OverconstrainedError: 'missing',
  DevicesNotFoundError: 'missing',
  NotReadableError: 'busy',
  AbortError: 'busy',
  TrackStartError: 'busy',
  NotSupportedError: 'unsupported',
};

/** The problem a capture failure stands for; a type error means no capture when there is none. */
export function captureProblem(error: unknown, canCapture: boolean): MicProblem {
  if (error instanceof MicrophoneError) return error.problem;
  const name = (error as { name?: unknown } | null)?.name;
  if (typeof name === 'string' && Object.hasOwn(BY_NAME, name)) return BY_NAME[name]!;
  if (error instanceof TypeError && !canCapture) return 'unsupported';
  return 'failed';
}

export interface CaptureDevices {
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
}

/**
 * Asks for the stream; a missing chosen device falls back to the system default. Any failure
 * is a MicrophoneError with its problem.
 */
export async function captureStream(
  devices: CaptureDevices | null | undefined,
  deviceId: string | null,
  profile: MicProfile,
): Promise<{ stream: MediaStream; fellBack: boolean }> {
  const canCapture = typeof devices?.getUserMedia === 'function';
  const ask = async (id: string | null) => {
    if (!canCapture) throw new MicrophoneError('unsupported');
    return devices.getUserMedia!(captureConstraints(id, profile));
  };
  try {
    return { stream: await ask(deviceId), fellBack: false };
  } catch (error) {
    const problem = captureProblem(error, canCapture);
    if (deviceId === null || problem !== 'missing') throw new MicrophoneError(problem, error);
  }
  try {
    return { stream: await ask(null), fellBack: true };
  } catch (error) {
    throw new MicrophoneError(captureProblem(error, canCapture), error);
  }
}

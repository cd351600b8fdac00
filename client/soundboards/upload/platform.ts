import type { Decoded, ProbeResult, ReadDeps } from './source.ts';

// The page's way of reading a file: its metadata from a muted media player, its
// samples from an offline audio context at the chosen rate.

const PROBE_TIMEOUT_MS = 10_000;

interface TrackList {
  length: number;
}

type Capturing = HTMLMediaElement & { captureStream?: () => MediaStream };

/**
 * Chromium keeps the track lists behind a flag; a captured stream has one audio track
 * for each of the file's once the metadata is there. Null when it cannot tell.
 */
function capturedAudioTracks(element: HTMLMediaElement): number | null {
  const capture = (element as Capturing).captureStream;
  if (typeof capture !== 'function') return null;
  try {
    const stream = capture.call(element);
    const count = stream.getAudioTracks().length;
    for (const track of stream.getTracks()) track.stop();
    return count;
  } catch {
    return null;
  }
}

function probe(file: File, signal: AbortSignal): Promise<ProbeResult> {
  return new Promise((resolve) => {
    const element = document.createElement(file.type.startsWith('audio/') ? 'audio' : 'video');
    const address = URL.createObjectURL(file);
    let done = false;
    const finish = (result: ProbeResult) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      signal.removeEventListener('abort', abandon);
      element.removeAttribute('src');
      element.load();
      URL.revokeObjectURL(address);
      resolve(result);
    };
    const abandon = () => finish({});
    const timer = setTimeout(abandon, PROBE_TIMEOUT_MS);
    signal.addEventListener('abort', abandon, { once: true });
    element.muted = true;
    element.preload = 'metadata';
    element.onloadedmetadata = () => {
      const result: ProbeResult = {};
      if (Number.isFinite(element.duration))
        result.durationMs = Math.round(element.duration * 1000);
      const tracks = (element as HTMLMediaElement & { audioTracks?: TrackList }).audioTracks;
      if (tracks && typeof tracks.length === 'number') result.audioTracks = tracks.length;
      else {
        const counted = capturedAudioTracks(element);
        if (counted !== null) result.audioTracks = counted;
      }
      finish(result);
    };
    element.onerror = abandon;
    element.src = address;
  });
}

async function decode(file: File, rate: number, signal: AbortSignal): Promise<Decoded> {
  const bytes = await file.arrayBuffer();
  if (signal.aborted) throw new Error('abandoned');
  // An offline context decodes at its own rate, whatever the file's rate is.
  const context = new OfflineAudioContext(1, 1, rate);
  return context.decodeAudioData(bytes);
}

export const pageReading: ReadDeps<File> = { probe, decode };

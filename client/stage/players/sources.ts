import { hostSettings, type MediaItem } from '@jabberden/contract';

// Which sources the element player tries for a playback, in order. Inside the desktop
// host a Dumpert stream can also come through the host's proxy, played with the HLS
// library; in a browser the stream plays only where the element takes HLS itself.

export type Candidate = { via: 'element' | 'hls'; url: string };

export interface SourceEnv {
  isHost: boolean;
  platform: 'windows' | 'macos' | 'other';
  /** Whether the element plays HLS itself. */
  nativeHls: boolean;
}

export const HLS_TYPE = 'application/vnd.apple.mpegurl';

/** The host's proxy address for an https address on the Dumpert media host, else null. */
export function proxiedAddress(
  url: string,
  env: Pick<SourceEnv, 'isHost' | 'platform'>,
): string | null {
  if (!env.isHost) return null;
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return null;
  }
  if (u.protocol !== 'https:' || u.hostname.toLowerCase() !== hostSettings().dumpertMediaHost)
    return null;
  const rest = `${u.pathname}${u.search}`;
  return env.platform === 'windows'
    ? `http://dumpert.localhost${rest}`
    : `dumpert://localhost${rest}`;
}

export function candidatesFor(playback: MediaItem['playback'], env: SourceEnv): Candidate[] {
  if (playback.type === 'file') return [{ via: 'element', url: playback.url }];
  if (playback.type !== 'hls') return [];
  const native: Candidate[] = env.nativeHls ? [{ via: 'element', url: playback.url }] : [];
  const proxy = proxiedAddress(playback.url, env);
  const proxied: Candidate[] = proxy === null ? [] : [{ via: 'hls', url: proxy }];
  const ordered = env.platform === 'windows' ? [...proxied, ...native] : [...native, ...proxied];
  if (playback.mp4Url !== null) ordered.push({ via: 'element', url: playback.mp4Url });
  return ordered;
}

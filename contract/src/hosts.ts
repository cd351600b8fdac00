// Which hosts an address may point at. The values are build settings; the defaults are
// the development build's. A client or service with other settings calls `configureHosts`
// once at start (for example with `hostSettingsFromBuild` of its resolved build settings).
import { text } from './schema.ts';

interface HostSettings {
  /** The YouTube domain (pages, embeds). */
  youtubeDomain: string;
  /** YouTube's short-link domain. */
  youtubeShortDomain: string;
  youtubeImageDomain: string;
  dumpertDomain: string;
  /** The Dumpert media host; the only host of a Dumpert media address. */
  dumpertMediaHost: string;
  soundcloudDomain: string;
  soundcloudShortDomain: string;
  soundcloudMediaDomain: string;
  /** Spotify's image domains (thumbnails). */
  spotifyImageDomains: readonly string[];
  /** The one host of a Spotify cover address sent by a client. */
  spotifyImageHost: string;
  /** The host of Spotify's open links. */
  spotifyOpenHost: string;
}

export const defaultHostSettings: Readonly<HostSettings> = Object.freeze({
  youtubeDomain: 'youtube.com',
  youtubeShortDomain: 'youtu.be',
  youtubeImageDomain: 'ytimg.com',
  dumpertDomain: 'dumpert.nl',
  dumpertMediaHost: 'media.dumpert.nl',
  soundcloudDomain: 'soundcloud.com',
  soundcloudShortDomain: 'on.soundcloud.com',
  soundcloudMediaDomain: 'sndcdn.com',
  spotifyImageDomains: Object.freeze(['scdn.co', 'spotifycdn.com']),
  spotifyImageHost: 'i.scdn.co',
  spotifyOpenHost: 'open.spotify.com',
});

let current: HostSettings = { ...defaultHostSettings };

export function hostSettings(): Readonly<HostSettings> {
  return current;
}

/** Replaces some host settings; the rest keep their values. Hosts are compared lowered. */
export function configureHosts(changes: Partial<HostSettings>): void {
  const next = { ...current, ...changes };
  for (const [k, v] of Object.entries(next)) {
    (next as Record<string, unknown>)[k] = Array.isArray(v)
      ? v.map((d: string) => d.toLowerCase())
      : (v as string).toLowerCase();
  }
  current = next;
}

/**
 * Host settings from resolved build settings (the `JABBERDEN_*` keys); keys that are
 * absent or empty keep their current value.
 */
export function hostSettingsFromBuild(
  build: Record<string, string | undefined>,
): Partial<HostSettings> {
  const out: Partial<HostSettings> = {};
  const v = (k: string) => {
    const s = build[k]?.trim();
    return s ? s : undefined;
  };
  const yt = v('JABBERDEN_YOUTUBE_IMAGE_DOMAIN');
  if (yt) out.youtubeImageDomain = yt;
  const dd = v('JABBERDEN_DUMPERT_DOMAIN');
  if (dd) out.dumpertDomain = dd;
  const sc = v('JABBERDEN_SOUNDCLOUD_MEDIA_DOMAIN');
  if (sc) out.soundcloudMediaDomain = sc;
  const sp = v('JABBERDEN_SPOTIFY_IMAGE_DOMAINS');
  if (sp) out.spotifyImageDomains = sp.split(/\s+/);
  const media = v('JABBERDEN_DUMPERT_MEDIA_HOST');
  if (media) {
    // Given as an origin (https://media.dumpert.nl); a bare host is taken as it is.
    try {
      out.dumpertMediaHost = new URL(media).hostname;
    } catch {
      out.dumpertMediaHost = media;
    }
  }
  return out;
}

type AddressKind = 'thumbnail' | 'dumpertMedia' | 'mediaPage';

function domainsOf(kind: AddressKind, s: HostSettings = current): readonly string[] {
  switch (kind) {
    case 'thumbnail':
      return [
        s.youtubeImageDomain,
        s.dumpertDomain,
        s.soundcloudMediaDomain,
        ...s.spotifyImageDomains,
      ];
    case 'dumpertMedia':
      return [s.dumpertMediaHost];
    case 'mediaPage':
      return [s.dumpertDomain, s.youtubeDomain, s.soundcloudDomain, s.spotifyOpenHost];
  }
}

/** The host equals the domain or ends with a dot and the domain (never a look-alike). */
function hostMatches(host: string, domain: string): boolean {
  return (
    host === domain ||
    (host.length > domain.length &&
      host.endsWith(domain) &&
      host[host.length - domain.length - 1] === '.')
  );
}

const foreignHostMessage = 'Een adres op een host die hier niet thuishoort';

// The common form, "https://" and a plain lower-case host, is read without a URL parser;
// anything else (ports, credentials, escapes, upper case) goes through `URL`.
const PLAIN = /^https:\/\/([a-z0-9.-]+)(?:[/?#]|$)/;

function hostOfHttps(textValue: string): string | null {
  const m = PLAIN.exec(textValue);
  if (m) return m[1]!;
  let u: URL;
  try {
    u = new URL(textValue);
  } catch {
    return null;
  }
  if (u.protocol !== 'https:' || u.username !== '' || u.password !== '') return null;
  return u.hostname.toLowerCase();
}

/** True when `text` is an address of `kind` by the rules above. */
function isHostBound(kind: AddressKind, textValue: string): boolean {
  if (textValue.length > 600) return false;
  const host = hostOfHttps(textValue);
  if (host === null) return false;
  for (const d of domainsOf(kind)) if (hostMatches(host, d)) return true;
  return false;
}

function hostBound(kind: AddressKind) {
  return text().refine((s) => isHostBound(kind, s), { error: foreignHostMessage });
}

export const ThumbnailAddress = hostBound('thumbnail');
export const DumpertMediaAddress = hostBound('dumpertMedia');
export const MediaPageAddress = hostBound('mediaPage');

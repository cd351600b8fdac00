// Text helpers of the media side and of messages: mention candidates, the YouTube time
// parameter, link recognition and extraction, and the shared stage position.
import { hostSettings } from './hosts.ts';
import { limits } from './limits.ts';
import { sourceIdRules, youtubeListIdRule } from './records/media.ts';
import { isUsername, usernameStem } from './values.ts';

export { normaliseEmoji, ReactionEmoji } from './emoji.ts';

// ---------------------------------------------------------------------------------------
// Mentions

// Not after a letter or digit of any script, nor after _ . @ / : - (so e-mail addresses
// and paths yield nothing).
const MENTION = /(?<![\p{L}\p{Nd}_.@/:-])@([A-Za-z0-9][A-Za-z0-9_.-]*)/gu;

/**
 * For every `@name` in the text, the names it may mean: the name lowered, and the same
 * without a trailing run of `.`, `_` and `-` when that differs; only valid user names.
 * Matches without a candidate are left out; the order is the text's.
 */
export function mentionCandidates(textValue: string): string[][] {
  const out: string[][] = [];
  for (const m of textValue.matchAll(MENTION)) {
    const name = m[1]!.toLowerCase();
    const names = [name];
    const cut = usernameStem(name);
    if (cut !== name) names.push(cut);
    const valid = names.filter(isUsername);
    if (valid.length > 0) out.push(valid);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// YouTube start time

const HMS = /^(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s)?$/;

/** Milliseconds of a YouTube `t`/`start` value (90, 90s, 1m30s, 1h2m3s), or null. */
export function youtubeTimeParam(value: string | null | undefined): number | null {
  if (value === null || value === undefined || value === '') return null;
  if (/^\d+$/.test(value)) return Number(value) * 1000;
  const m = HMS.exec(value);
  if (m === null || (m[1] === undefined && m[2] === undefined && m[3] === undefined)) return null;
  const [h, min, s] = [m[1], m[2], m[3]].map((x) => (x === undefined ? 0 : Number(x)));
  return (h! * 3600 + min! * 60 + s!) * 1000;
}

// ---------------------------------------------------------------------------------------
// Link recognition

export type RecognisedLink =
  | {
      provider: 'youtube';
      sourceId: string;
      url: string;
      startMs: number | null;
      listId: string | null;
    }
  | { provider: 'youtube-list'; sourceId: null; url: string; listId: string }
  | { provider: 'dumpert'; sourceId: string; url: string }
  | { provider: 'soundcloud'; sourceId: null; url: string }
  | { provider: 'spotify'; sourceId: string; url: string };

const SPOTIFY_URI = /^spotify:track:([A-Za-z0-9]{22})$/;

/** The provider, id and canonical address of a media link, or null. */
export function recogniseLink(input: string): RecognisedLink | null {
  const s = hostSettings();
  const textValue = input.trim();
  const spotifyUri = SPOTIFY_URI.exec(textValue);
  if (spotifyUri) {
    const id = spotifyUri[1]!;
    return { provider: 'spotify', sourceId: id, url: `https://${s.spotifyOpenHost}/track/${id}` };
  }
  let u: URL;
  try {
    u = new URL(textValue);
  } catch {
    return null;
  }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return null;
  let host = u.hostname.toLowerCase();
  if (host.startsWith('www.')) host = host.slice(4);
  const pieces = u.pathname.split('/').filter((p) => p !== '');

  const yt = s.youtubeDomain;
  if (
    host === yt ||
    host === `m.${yt}` ||
    host === `music.${yt}` ||
    host === s.youtubeShortDomain
  ) {
    const list = u.searchParams.get('list');
    const listId = list !== null && youtubeListIdRule.test(list) ? list : null;
    let videoId: string | undefined;
    if (host === s.youtubeShortDomain) {
      videoId = pieces[0];
    } else if (pieces[0] === 'watch') {
      videoId = u.searchParams.get('v') ?? undefined;
    } else if (pieces[0] === 'shorts' || pieces[0] === 'embed' || pieces[0] === 'live') {
      videoId = pieces[1];
    } else if (pieces[0] === 'playlist') {
      if (listId === null) return null;
      return {
        provider: 'youtube-list',
        sourceId: null,
        url: `https://www.${yt}/playlist?list=${listId}`,
        listId,
      };
    }
    if (videoId === undefined || !sourceIdRules.youtube.test(videoId)) return null;
    return {
      provider: 'youtube',
      sourceId: videoId,
      url: `https://www.${yt}/watch?v=${videoId}`,
      startMs:
        youtubeTimeParam(u.searchParams.get('t')) ?? youtubeTimeParam(u.searchParams.get('start')),
      listId,
    };
  }

  if (host === s.dumpertDomain) {
    let id: string | undefined;
    if (pieces[0] === 'item' || pieces[0] === 'embed') id = pieces[1];
    else if (pieces[0] === 'mediabase' && pieces[1] !== undefined && pieces[2] !== undefined) {
      id = `${pieces[1]}_${pieces[2]}`;
    }
    if (id === undefined || !sourceIdRules.dumpert.test(id)) return null;
    return { provider: 'dumpert', sourceId: id, url: `https://www.${s.dumpertDomain}/item/${id}` };
  }

  const sc = s.soundcloudDomain;
  if (host === s.soundcloudShortDomain) {
    if (pieces.length !== 1) return null;
    return { provider: 'soundcloud', sourceId: null, url: `https://${host}${u.pathname}` };
  }
  if (host === sc || host === `m.${sc}`) {
    if (pieces.length !== 2 || pieces[1] === 'sets') return null;
    return { provider: 'soundcloud', sourceId: null, url: `https://${host}${u.pathname}` };
  }

  if (host === s.spotifyOpenHost) {
    const i = pieces.indexOf('track');
    const id = i < 0 ? undefined : pieces[i + 1];
    if (id === undefined || !sourceIdRules.spotify.test(id)) return null;
    return { provider: 'spotify', sourceId: id, url: `https://${s.spotifyOpenHost}/track/${id}` };
  }
  return null;
}

// ---------------------------------------------------------------------------------------
// Link extraction

const LINK_RUN = /https?:\/\/[^\s<>"')\]]+/g;
const LINK_TAIL = /[.,!?;:]+$/;

/**
 * The recognised media links of a text, in order, each canonical address once, at most
 * `limit` of them (the embeds of one message by default).
 */
export function extractLinks(
  textValue: string,
  limit: number = limits.embedsPerMessage,
): RecognisedLink[] {
  const out: RecognisedLink[] = [];
  if (limit <= 0) return out;
  const seen = new Set<string>();
  for (const m of textValue.matchAll(LINK_RUN)) {
    const link = recogniseLink(m[0].replace(LINK_TAIL, ''));
    if (link === null || seen.has(link.url)) continue;
    seen.add(link.url);
    out.push(link);
    if (out.length >= limit) break;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Stage position

interface PositionedStage {
  current: { media: { durationMs: number | null } } | null;
  playback: { status: 'playing' | 'paused'; positionMs: number; anchorMs: number; rate: number };
}

/**
 * The shared position in ms at service time `t`: the stored position, advanced by the
 * rate while playing and only for time after the anchor, capped at a known duration.
 */
export function stagePosition(stage: PositionedStage, t: number): number {
  if (stage.current === null) return 0;
  const p = stage.playback;
  let pos = p.positionMs;
  if (p.status === 'playing' && t > p.anchorMs) pos += (t - p.anchorMs) * p.rate;
  const d = stage.current.media.durationMs;
  return d !== null && pos > d ? d : pos;
}

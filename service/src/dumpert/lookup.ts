// Dumpert items as Dumpert's own API tells them: the title, the pictures and above all the
// stream and file addresses, which no link or request carries. Only the info answer of one
// item is read; nothing of a member's input goes into the address but a checked item id.
import {
  DumpertMediaAddress,
  hostSettings,
  MediaItem,
  sourceIdRules,
  stageTiming,
  ThumbnailAddress,
} from '@jabberden/contract';

/** Dumpert's own API (the mobile JSON interface). */
export const DEFAULT_DUMPERT_API = 'https://api-live.dumpert.nl/mobile_api/json';

export interface DumpertLookupOptions {
  /** the API's base address; the info of an item is at `{apiUrl}/info/{id}` */
  apiUrl: string;
  /** how long one answer may take (default 8 s) */
  timeoutMs?: number;
  /** how long a found item is kept (default 10 minutes) */
  keepMs?: number;
  /** how long an item Dumpert did not give (unknown, or no answer) is not asked again (30 s) */
  missKeepMs?: number;
  now?: () => number;
  fetch?: typeof fetch;
}

/** Larger answers are not an item's info; they are cut off unread. */
const MAX_ANSWER_BYTES = 512 * 1024;
const MAX_KEPT = 500;

// The file variants in the order they are preferred as the stream's fallback.
const FILE_VERSIONS = ['720p', 'tablet', 'mobile', 'original'];

export class DumpertLookup {
  private readonly kept = new Map<string, { item: MediaItem; at: number }>();
  /** recent misses: a command looks an item up twice (before its turn and in it) */
  private readonly missed = new Map<string, { at: number; error: unknown }>();
  private readonly running = new Map<string, Promise<MediaItem | null>>();
  private readonly base: string;
  private readonly now: () => number;
  private readonly fetcher: typeof fetch;

  constructor(private readonly options: DumpertLookupOptions) {
    this.base = options.apiUrl.replace(/\/+$/, '');
    this.now = options.now ?? Date.now;
    this.fetcher = options.fetch ?? fetch;
  }

  /**
   * The media item of a Dumpert id, or null when Dumpert does not know it or it cannot be
   * played (no stream on the media host). Fails when Dumpert cannot be reached.
   */
  async item(sourceId: string): Promise<MediaItem | null> {
    if (!sourceIdRules.dumpert.test(sourceId)) return null;
    const hit = this.kept.get(sourceId);
    if (hit && this.now() - hit.at < (this.options.keepMs ?? 600_000)) return hit.item;
    const miss = this.missed.get(sourceId);
    if (miss && this.now() - miss.at < (this.options.missKeepMs ?? 30_000)) {
      if (miss.error !== null) throw miss.error;
      return null;
    }
    let run = this.running.get(sourceId);
    if (!run) {
      run = this.fetchItem(sourceId).then(
        (item) => {
          this.running.delete(sourceId);
          this.remember(sourceId, item, null);
          return item;
        },
        (error: unknown) => {
          this.running.delete(sourceId);
          this.remember(sourceId, null, error);
          throw error;
        },
      );
      this.running.set(sourceId, run);
    }
    return run;
  }

  private remember(sourceId: string, item: MediaItem | null, error: unknown): void {
    const at = this.now();
    const into = item ? this.kept : this.missed;
    if (into.size >= MAX_KEPT) into.delete(into.keys().next().value!);
    if (item) {
      this.kept.set(sourceId, { item, at });
      this.missed.delete(sourceId);
    } else this.missed.set(sourceId, { at, error });
  }

  private async fetchItem(sourceId: string): Promise<MediaItem | null> {
    const res = await this.fetcher(`${this.base}/info/${encodeURIComponent(sourceId)}`, {
      headers: { accept: 'application/json' },
      signal: AbortSignal.timeout(this.options.timeoutMs ?? 8000),
    });
    if (res.status === 404) {
      await res.body?.cancel();
      return null;
    }
    if (!res.ok) {
      await res.body?.cancel();
      throw new Error(`Dumpert answered ${res.status}`);
    }
    const text = await readLimited(res, MAX_ANSWER_BYTES);
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      throw new Error('Dumpert answered no JSON');
    }
    return itemFromInfo(sourceId, body);
  }
}

async function readLimited(res: Response, max: number): Promise<string> {
  const reader = res.body?.getReader();
  if (!reader) return '';
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > max) {
      await reader.cancel();
      throw new Error('Dumpert answered too much');
    }
    parts.push(value);
  }
  return Buffer.concat(parts).toString('utf8');
}

type Json = Record<string, unknown>;
const obj = (v: unknown): Json | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Json) : null;
const str = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/**
 * The media item in Dumpert's info answer for `sourceId`, or null. Addresses that are not
 * on the Dumpert media host are dropped (the record refuses them), so an item plays only
 * from there.
 */
export function itemFromInfo(sourceId: string, body: unknown): MediaItem | null {
  const answer = obj(body);
  const items = Array.isArray(answer?.items) ? answer.items : [];
  const info = items.map(obj).find((i) => i !== null && i.id === sourceId);
  if (!info) return null;
  const video = (Array.isArray(info.media) ? info.media : [])
    .map(obj)
    .find((m) => m !== null && (m.mediatype === undefined || m.mediatype === 'VIDEO'));
  if (!video) return null;
  const variants = new Map<string, string>();
  for (const v of Array.isArray(video.variants) ? video.variants : []) {
    const variant = obj(v);
    const version = str(variant?.version);
    const uri = str(variant?.uri);
    if (version && uri && onMediaHost(uri)) variants.set(version, uri);
  }
  const stream = variants.get('stream') ?? null;
  const file = FILE_VERSIONS.map((v) => variants.get(v)).find((u) => u !== undefined) ?? null;
  const playback = stream
    ? { type: 'hls', url: stream, mp4Url: file }
    : file
      ? { type: 'file', url: file }
      : null;
  if (!playback) return null;

  const seconds = typeof video.duration === 'number' ? video.duration : NaN;
  const durationMs =
    Number.isFinite(seconds) && seconds > 0
      ? Math.min(stageTiming.maxDurationMs, Math.max(1, Math.round(seconds * 1000)))
      : null;
  const stills = obj(info.stills);
  const thumbnail = [str(stills?.['still-large']), str(stills?.still), str(info.thumbnail)].find(
    (u) => u !== null && ThumbnailAddress.safeParse(u).success,
  );
  const title = (str(info.title) ?? '').trim().slice(0, 300) || `Dumpert ${sourceId}`;
  const parsed = MediaItem.safeParse({
    source: 'dumpert',
    sourceId,
    kind: 'video',
    title,
    subtitle: null,
    thumbnailUrl: thumbnail ?? null,
    durationMs,
    url: `https://www.${hostSettings().dumpertDomain}/item/${sourceId}`,
    playback,
    nsfw: info.nsfw === true,
  });
  return parsed.success ? parsed.data : null;
}

function onMediaHost(uri: string): boolean {
  return DumpertMediaAddress.safeParse(uri).success;
}

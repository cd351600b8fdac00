// Media: sources, source ids, playback descriptors, media items and media requests.
import { z } from 'zod';
import { stageTiming } from '../limits.ts';
import { DumpertMediaAddress, hostSettings, MediaPageAddress, ThumbnailAddress } from '../hosts.ts';
import { int, text, trimmed } from '../schema.ts';

const mediaSources = ['dumpert', 'youtube', 'soundcloud', 'spotify'] as const;
type MediaSource = (typeof mediaSources)[number];
export const MediaSourceSchema = z.enum(mediaSources);

const mediaKinds = ['video', 'audio'] as const;
const MediaKind = z.enum(mediaKinds);

export const sourceIdRules = {
  youtube: /^[A-Za-z0-9_-]{11}$/,
  dumpert: /^\d+_[0-9a-f]{8}$/,
  soundcloud: /^\d{1,20}$/,
  spotify: /^[A-Za-z0-9]{22}$/,
} as const satisfies Record<MediaSource, RegExp>;

export const youtubeListIdRule = /^[A-Za-z0-9_-]{10,64}$/;

const sourceIdMessage = (source: string) => `Geen geldig ${source}-id`;

export const YoutubeSourceId = z
  .string()
  .regex(sourceIdRules.youtube, { error: sourceIdMessage('youtube') });
export const DumpertSourceId = z
  .string()
  .regex(sourceIdRules.dumpert, { error: sourceIdMessage('dumpert') });
export const YoutubeListId = z
  .string()
  .regex(youtubeListIdRule, { error: 'Geen geldige YouTube-lijst' });

const MediaDuration = int({ min: 1, max: stageTiming.maxDurationMs });

const SOUNDCLOUD_TRACK = /\/tracks\/\d{1,20}$/;

/** The SoundCloud API's track address: https, ending in /tracks/ and 1 to 20 digits. */
const SoundcloudTrackUrl = text().refine(
  (s) => {
    let u: URL;
    try {
      u = new URL(s);
    } catch {
      return false;
    }
    return (
      u.protocol === 'https:' &&
      u.search === '' &&
      u.hash === '' &&
      SOUNDCLOUD_TRACK.test(u.pathname) &&
      SOUNDCLOUD_TRACK.test(s)
    );
  },
  { error: 'Geen geldig SoundCloud-nummer' },
);

const PlaybackDescriptor = z.discriminatedUnion('type', [
  z.object({
    type: z.literal('hls'),
    url: DumpertMediaAddress,
    mp4Url: DumpertMediaAddress.nullable(),
  }),
  z.object({ type: z.literal('file'), url: DumpertMediaAddress }),
  z.object({ type: z.literal('youtube'), videoId: YoutubeSourceId }),
  z.object({ type: z.literal('soundcloud'), trackUrl: SoundcloudTrackUrl }),
  z.object({
    type: z.literal('spotify'),
    uri: z
      .string()
      .regex(/^spotify:track:[A-Za-z0-9]{22}$/, { error: 'Geen geldig Spotify-nummer' }),
  }),
]);

export const MediaItem = z.object({
  source: MediaSourceSchema,
  sourceId: text({ min: 1, max: 64 }),
  kind: MediaKind,
  title: text({ max: 300 }),
  subtitle: text({ max: 200 }).nullable(),
  thumbnailUrl: ThumbnailAddress.nullable(),
  durationMs: MediaDuration.nullable(),
  url: MediaPageAddress,
  playback: PlaybackDescriptor,
  nsfw: z.boolean(),
});
export type MediaItem = z.output<typeof MediaItem>;

const SPOTIFY_COVER = /^https:\/\/([A-Za-z0-9.-]+)\/image\/[A-Za-z0-9]{10,80}$/;

/** A Spotify cover sent by a client: https on the Spotify image host, /image/ and an id, nothing after. */
function isSpotifyCover(s: string): boolean {
  const m = SPOTIFY_COVER.exec(s);
  return m !== null && m[1]!.toLowerCase() === hostSettings().spotifyImageHost;
}

export const MediaRequestMeta = z.object({
  title: trimmed({ min: 1, max: 300 }),
  subtitle: trimmed({ max: 200 }).nullable(),
  thumbnailUrl: z
    .string()
    .refine(isSpotifyCover, { error: 'Een adres op een host die hier niet thuishoort' })
    .nullable(),
  durationMs: MediaDuration,
});

const mediaRequestMessages = {
  spotifyNeedsMeta: 'Een Spotify-nummer heeft zijn gegevens nodig',
  onlySpotifyMeta: 'Alleen Spotify stuurt gegevens mee',
} as const;

/** How a client names media it wants queued or stored; the service resolves it. */
export const MediaRequest = z
  .object({
    source: MediaSourceSchema,
    sourceId: text({ min: 1, max: 64 }),
    meta: MediaRequestMeta.optional(),
    startMs: int({ min: 0, max: stageTiming.maxDurationMs }).optional(),
  })
  .superRefine((r, ctx) => {
    if (!sourceIdRules[r.source].test(r.sourceId)) {
      ctx.addIssue({ code: 'custom', path: ['sourceId'], message: sourceIdMessage(r.source) });
    }
    if (r.source === 'spotify' && r.meta === undefined) {
      ctx.addIssue({
        code: 'custom',
        path: ['meta'],
        message: mediaRequestMessages.spotifyNeedsMeta,
      });
    }
    if (r.source !== 'spotify' && r.meta !== undefined) {
      ctx.addIssue({
        code: 'custom',
        path: ['meta'],
        message: mediaRequestMessages.onlySpotifyMeta,
      });
    }
  });
export type MediaRequest = z.output<typeof MediaRequest>;

export const LinkResolutionBody = z.object({ url: text({ min: 1, max: 2000 }) });

export const LinkResolutionResult = z.discriminatedUnion('status', [
  z.object({ status: z.literal('ok'), media: MediaItem, startMs: int({ min: 0 }).nullable() }),
  z.object({ status: z.literal('playlist'), provider: z.literal('youtube'), listId: text() }),
  z.object({
    status: z.literal('link_only'),
    provider: z.literal('spotify'),
    url: text(),
    sourceId: text().nullable(),
    reason: text(),
  }),
  z.object({ status: z.literal('unsupported'), reason: text() }),
]);
export type LinkResolutionResult = z.output<typeof LinkResolutionResult>;

// Output types of the records above.
export type YoutubeSourceId = z.output<typeof YoutubeSourceId>;
export type DumpertSourceId = z.output<typeof DumpertSourceId>;
export type YoutubeListId = z.output<typeof YoutubeListId>;
export type MediaRequestMeta = z.output<typeof MediaRequestMeta>;
export type LinkResolutionBody = z.output<typeof LinkResolutionBody>;

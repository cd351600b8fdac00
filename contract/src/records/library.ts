// Watch history, playlists, and the Dumpert and YouTube catalogues.
import { z } from 'zod';
import { limits } from '../limits.ts';
import { ThumbnailAddress } from '../hosts.ts';
import { Identifier, int, queryFlag, queryNumber, text, Timestamp, trimmed } from '../schema.ts';
import { MediaItem, MediaRequest, MediaSourceSchema } from './media.ts';

// Watch history

export const Progress = z.object({
  positionMs: int({ min: 0 }),
  completed: z.boolean(),
  watchedAt: Timestamp,
});
export type Progress = z.output<typeof Progress>;

export const HistoryReportBody = z.object({
  source: MediaSourceSchema,
  sourceId: text({ min: 1, max: 128 }),
  positionMs: int({ min: 0 }),
  durationMs: int({ min: 1 }).nullable(),
});

export const HistoryQuery = z.object({
  cursor: text({ max: 200 }).optional(),
  limit: queryNumber(int({ min: 1, max: 60 })).default(30),
});
export const HistoryPage = z.object({
  items: z.array(z.object({ media: MediaItem, progress: Progress })),
  nextCursor: text().nullable(),
});

// Playlists

const PlaylistName = trimmed({ min: 1, max: limits.playlistNameMax });

export const PlaylistItem = z.object({
  id: Identifier,
  media: MediaItem,
  addedBy: Identifier.nullable(),
  addedAt: Timestamp,
});
export type PlaylistItem = z.output<typeof PlaylistItem>;

export const Playlist = z.object({
  id: Identifier,
  name: PlaylistName,
  createdBy: Identifier.nullable(),
  createdAt: Timestamp,
  updatedAt: Timestamp,
  itemCount: int({ min: 0 }),
  totalDurationMs: int({ min: 0 }),
  thumbnailUrl: ThumbnailAddress.nullable(),
});
export type Playlist = z.output<typeof Playlist>;

export const PlaylistWithItems = Playlist.extend({ items: z.array(PlaylistItem) });
export type PlaylistWithItems = z.output<typeof PlaylistWithItems>;

export const PlaylistList = z.object({ playlists: z.array(Playlist) });
export const PlaylistNameBody = z.object({ name: PlaylistName });
export const PlaylistAddBody = z.object({ items: z.array(MediaRequest).min(1).max(50) });
export const PlaylistOrderBody = z.object({
  itemIds: z.array(Identifier).max(limits.playlistItemsMax),
});

// Dumpert catalogue

export const DumpertVideo = z.object({
  id: text(),
  title: text(),
  description: text(),
  publishedAt: Timestamp,
  kudos: int(),
  views: int({ min: 0 }),
  thumbnailUrl: ThumbnailAddress.nullable(),
  posterUrl: ThumbnailAddress.nullable(),
  reeten: z.boolean(),
  media: MediaItem,
  progress: Progress.nullable(),
});
export type DumpertVideo = z.output<typeof DumpertVideo>;

export const DumpertReetenQuery = z.object({
  q: trimmed({ max: 100 }).optional(),
  sort: z.enum(['newest', 'oldest', 'kudos', 'views', 'random']).default('newest'),
  unseen: queryFlag.default(false),
  cursor: text({ max: 200 }).optional(),
  limit: queryNumber(int({ min: 1, max: 60 })).default(36),
});

const dumpertPage = queryNumber(int({ min: 0, max: 500 })).default(0);

export const DumpertBrowseQuery = z.object({
  list: z.enum(['latest', 'toppers', 'dumperttv']).default('latest'),
  page: dumpertPage,
});
export const DumpertSearchQuery = z.object({ q: trimmed({ min: 2, max: 100 }), page: dumpertPage });

export const DumpertVideoPage = z.object({
  items: z.array(DumpertVideo),
  nextCursor: text().nullable(),
  total: int({ min: 0 }).nullable(),
});
export type DumpertVideoPage = z.output<typeof DumpertVideoPage>;

export const DumpertComment = z.object({
  id: int({ min: 1 }),
  author: text({ min: 1, max: 100 }),
  text: text({ min: 1, max: 4000 }),
  at: Timestamp,
  kudos: int(),
});

const CommentOrder = z.enum(['top', 'newest']);

export const DumpertCommentsQuery = z.object({
  sort: CommentOrder.default('top'),
  offset: queryNumber(int({ min: 0, max: 100_000 })).default(0),
});

export const DumpertCommentsPage = z.object({
  items: z.array(DumpertComment.extend({ replies: z.array(DumpertComment) })),
  total: int({ min: 0 }),
  nextOffset: int({ min: 0 }).nullable(),
});

export const DumpertCatalogueStatus = z.object({
  episodes: int({ min: 0 }),
  lastSyncAt: Timestamp.nullable(),
  syncing: z.boolean(),
  lastError: text().nullable(),
});

/** Path id of a Dumpert video whose comments are fetched. */
export const DumpertCommentsVideoId = text({ max: 40 });

// YouTube catalogue

export const YoutubeVideo = z.object({
  videoId: text(),
  title: text(),
  channelTitle: text(),
  thumbnailUrl: ThumbnailAddress.nullable(),
  publishedAt: Timestamp.nullable(),
  live: z.boolean(),
  media: MediaItem,
});
export type YoutubeVideo = z.output<typeof YoutubeVideo>;

const PageToken = text({ min: 1, max: 1024 });

export const YoutubeCommentsQuery = z.object({
  sort: CommentOrder.default('top'),
  pageToken: PageToken.optional(),
});

export const YoutubeComment = z.object({
  id: text({ min: 1, max: 128 }),
  author: text({ min: 1, max: 200 }),
  text: text({ min: 1, max: 20_000 }),
  at: Timestamp,
  likes: int({ min: 0 }),
});

export const YoutubeCommentsPage = z.object({
  items: z.array(
    YoutubeComment.extend({ replies: z.array(YoutubeComment), replyCount: int({ min: 0 }) }),
  ),
  nextPageToken: PageToken.nullable(),
  disabled: z.boolean(),
});

export const YoutubeSearchQuota = z.object({ searchesLeft: int({ min: 0 }), resetsAt: Timestamp });
export const YoutubeSearchQuery = z.object({ q: trimmed({ min: 2, max: 100 }) });
export const YoutubeSearchAnswer = z.object({
  items: z.array(YoutubeVideo),
  quota: YoutubeSearchQuota,
  cached: z.boolean(),
});

export const YoutubePlaylistQuery = z.object({ pageToken: text({ max: 200 }).optional() });
export const YoutubePlaylistPage = z.object({
  listId: text(),
  title: text(),
  channelTitle: text().nullable(),
  total: int({ min: 0 }),
  items: z.array(YoutubeVideo),
  nextPageToken: text().nullable(),
});

// Output types of the records above.
export type HistoryReportBody = z.output<typeof HistoryReportBody>;
export type HistoryQuery = z.output<typeof HistoryQuery>;
export type HistoryPage = z.output<typeof HistoryPage>;
export type PlaylistList = z.output<typeof PlaylistList>;
export type PlaylistNameBody = z.output<typeof PlaylistNameBody>;
export type PlaylistAddBody = z.output<typeof PlaylistAddBody>;
export type PlaylistOrderBody = z.output<typeof PlaylistOrderBody>;
export type DumpertReetenQuery = z.output<typeof DumpertReetenQuery>;
export type DumpertBrowseQuery = z.output<typeof DumpertBrowseQuery>;
export type DumpertSearchQuery = z.output<typeof DumpertSearchQuery>;
export type DumpertComment = z.output<typeof DumpertComment>;
export type DumpertCommentsQuery = z.output<typeof DumpertCommentsQuery>;
export type DumpertCommentsPage = z.output<typeof DumpertCommentsPage>;
export type DumpertCatalogueStatus = z.output<typeof DumpertCatalogueStatus>;
export type DumpertCommentsVideoId = z.output<typeof DumpertCommentsVideoId>;
export type YoutubeCommentsQuery = z.output<typeof YoutubeCommentsQuery>;
export type YoutubeComment = z.output<typeof YoutubeComment>;
export type YoutubeCommentsPage = z.output<typeof YoutubeCommentsPage>;
export type YoutubeSearchQuota = z.output<typeof YoutubeSearchQuota>;
export type YoutubeSearchQuery = z.output<typeof YoutubeSearchQuery>;
export type YoutubeSearchAnswer = z.output<typeof YoutubeSearchAnswer>;
export type YoutubePlaylistQuery = z.output<typeof YoutubePlaylistQuery>;
export type YoutubePlaylistPage = z.output<typeof YoutubePlaylistPage>;

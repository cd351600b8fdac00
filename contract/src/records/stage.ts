// The shared stage of a channel: queue, playback, commands, play log and statistics.
import { z } from 'zod';
import { limits, stageTiming } from '../limits.ts';
import { Identifier, int, queryNumber, Timestamp } from '../schema.ts';
import { MediaItem, MediaRequest, MediaSourceSchema } from './media.ts';

export const QueueItem = z.object({
  id: Identifier,
  media: MediaItem,
  addedBy: Identifier.nullable(),
  addedAt: Timestamp,
  startMs: int({ min: 0 }),
});
export type QueueItem = z.output<typeof QueueItem>;

export const Playback = z.object({
  status: z.enum(['playing', 'paused']),
  positionMs: z.number().min(0),
  anchorMs: Timestamp,
  rate: z.number().positive(),
});
export type Playback = z.output<typeof Playback>;

export const StageState = z.object({
  channelId: Identifier,
  rev: int({ min: 0 }),
  current: QueueItem.nullable(),
  playback: Playback,
  queue: z.array(QueueItem).max(limits.queueMax),
  updatedBy: Identifier.nullable(),
  updatedAt: Timestamp,
});
export type StageState = z.output<typeof StageState>;

const item = { itemId: Identifier };

export const StageCommand = z.discriminatedUnion('type', [
  z.object({
    type: z.literal('play'),
    media: MediaRequest,
    clearQueue: z.boolean().default(false),
  }),
  z.object({
    type: z.literal('add'),
    items: z.array(MediaRequest).min(1).max(50),
    mode: z.enum(['next', 'last']).default('last'),
  }),
  z.object({ type: z.literal('pause'), itemId: Identifier.optional() }),
  z.object({ type: z.literal('resume'), itemId: Identifier.optional() }),
  z.object({ type: z.literal('seek'), ...item, positionMs: z.number().min(0) }),
  z.object({ type: z.literal('skip'), ...item }),
  z.object({ type: z.literal('stop') }),
  z.object({ type: z.literal('jump'), ...item }),
  z.object({ type: z.literal('remove'), ...item }),
  z.object({ type: z.literal('move'), ...item, toIndex: int({ min: 0 }) }),
  z.object({ type: z.literal('clear') }),
  z.object({ type: z.literal('ended'), ...item }),
  z.object({
    type: z.literal('duration'),
    ...item,
    durationMs: int({ min: 1000, max: stageTiming.maxDurationMs }),
  }),
]);
export type StageCommand = z.output<typeof StageCommand>;

export const PlaylistLoadBody = z.object({
  playlistId: Identifier,
  mode: z.enum(['replace', 'append']).default('append'),
  shuffle: z.boolean().default(false),
});

export const PlaylistLoadResult = z.object({ stage: StageState, dropped: int({ min: 0 }) });

export const StageWatchers = z.object({ channelId: Identifier, userIds: z.array(Identifier) });
export type StageWatchers = z.output<typeof StageWatchers>;

const playEndReasons = [
  'finished',
  'skipped',
  'replaced',
  'stopped',
  'idle',
  'interrupted',
] as const;
const PlayEndReason = z.enum(playEndReasons);

export const Play = z.object({
  id: Identifier,
  media: MediaItem,
  addedBy: Identifier.nullable(),
  startedAt: Timestamp,
  startMs: int({ min: 0 }),
  positionMs: int({ min: 0 }),
  playedMs: int({ min: 0 }),
  endedAt: Timestamp.nullable(),
  end: PlayEndReason.nullable(),
});
export type Play = z.output<typeof Play>;

export const PlayLogQuery = z.object({
  cursor: Identifier.optional(),
  limit: queryNumber(int({ min: 1, max: 60 })).default(30),
});
export const PlayLogPage = z.object({ plays: z.array(Play), nextCursor: Identifier.nullable() });

export const LeftOffAnswer = z.object({ play: Play.nullable() });
export const ResumeBody = z.object({ playId: Identifier });

const count = int({ min: 0 });

export const StageStatsBlock = z.object({
  playedMs: count,
  items: count,
  top: z.array(z.object({ media: MediaItem, plays: count, playedMs: count })).max(5),
  members: z.array(z.object({ userId: Identifier, items: count, playedMs: count })).max(20),
  sources: z.array(z.object({ source: MediaSourceSchema, items: count, playedMs: count })),
});
export const StatisticsAnswer = z.object({
  since: Timestamp,
  recent: StageStatsBlock,
  allTime: StageStatsBlock,
});

// Output types of the records above.
export type PlaylistLoadBody = z.output<typeof PlaylistLoadBody>;
export type PlaylistLoadResult = z.output<typeof PlaylistLoadResult>;
export type PlayLogQuery = z.output<typeof PlayLogQuery>;
export type PlayLogPage = z.output<typeof PlayLogPage>;
export type LeftOffAnswer = z.output<typeof LeftOffAnswer>;
export type ResumeBody = z.output<typeof ResumeBody>;
export type StageStatsBlock = z.output<typeof StageStatsBlock>;
export type StatisticsAnswer = z.output<typeof StatisticsAnswer>;

import type { HistoryPage, MediaItem, Progress } from '@jabberden/contract';
import { useStore } from 'zustand';
import { useApiQuery } from '../../core/api/index.ts';
import { stagesStore } from '../../core/stores/stages.ts';
import { mediaKey, progressByKey, stageMarkOf, type StageMark } from './marks.ts';

// The marks of an item from what the client holds: the channel's stage, and the member's
// recent watch history (its first page, shared by every item on screen).

/** Stable, so the cache keeps the derived map until the answer changes. */
const toProgressMap = (page: HistoryPage) => progressByKey([page]);

export function useStageMark(
  channelId: string | null,
  media: Pick<MediaItem, 'source' | 'sourceId'>,
): StageMark | null {
  return useStore(stagesStore, (s) =>
    stageMarkOf(channelId === null ? undefined : s.stages[channelId], media),
  );
}

/**
 * The member's progress on an item: the one its tab already has (a catalogue record carries
 * it), else what the recent history says; null when neither knows it.
 */
export function useProgress(media: MediaItem, given: Progress | null | undefined): Progress | null {
  const history = useApiQuery('history.list', undefined, {
    select: toProgressMap,
    enabled: given === undefined,
  });
  if (given !== undefined) return given;
  return history.data?.get(mediaKey(media)) ?? null;
}

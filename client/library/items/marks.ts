import type { HistoryPage, MediaItem, Progress, StageState } from '@jabberden/contract';
import { clockDuration } from '../../core/ui/media.ts';

// What an item shows besides its title: its place on the stage, how far the member got,
// and the label a screen reader reads out.

export type StageMark = 'Speelt nu' | 'In de wachtrij';

/** The item's key: the same media from another tab or the stage matches on it. */
export const mediaKey = (media: Pick<MediaItem, 'source' | 'sourceId'>): string =>
  `${media.source}:${media.sourceId}`;

/** "Speelt nu" for the current item, "In de wachtrij" for a queued one, else null. */
export function stageMarkOf(
  stage: StageState | undefined,
  media: Pick<MediaItem, 'source' | 'sourceId'>,
): StageMark | null {
  if (!stage) return null;
  const key = mediaKey(media);
  if (stage.current && mediaKey(stage.current.media) === key) return 'Speelt nu';
  if (stage.queue.some((q) => mediaKey(q.media) === key)) return 'In de wachtrij';
  return null;
}

/** The member's progress per item key; the newest entry wins when an item shows twice. */
export function progressByKey(pages: readonly HistoryPage[]): ReadonlyMap<string, Progress> {
  const map = new Map<string, Progress>();
  for (const page of pages)
    for (const { media, progress } of page.items) {
      const key = mediaKey(media);
      const held = map.get(key);
      if (!held || held.watchedAt < progress.watchedAt) map.set(key, progress);
    }
  return map;
}

/**
 * How much of the progress line is filled, 0 to 1, or null for no line: completed fills it
 * (muted); otherwise the position over the duration, which needs a known duration.
 */
export function progressShare(
  progress: Progress | null | undefined,
  durationMs: number | null,
): { share: number; completed: boolean } | null {
  if (!progress) return null;
  if (progress.completed) return { share: 1, completed: true };
  if (durationMs === null || durationMs <= 0 || progress.positionMs <= 0) return null;
  return { share: Math.min(1, progress.positionMs / durationMs), completed: false };
}

/** Title, meta line, duration and "NSFW", the parts there are, joined with ", ". */
export function itemLabel(media: MediaItem, meta: string | null): string {
  return [
    media.title,
    meta,
    media.durationMs === null ? null : clockDuration(media.durationMs),
    media.nsfw ? 'NSFW' : null,
  ]
    .filter((part): part is string => part !== null && part !== '')
    .join(', ');
}

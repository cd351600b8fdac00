import type { Progress } from '@jabberden/contract';
import {
  dumpertItem,
  playingStage,
  queueItem,
  stage,
  T0,
  youtubeItem,
} from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { itemLabel, progressByKey, progressShare, stageMarkOf } from './marks.ts';

const progress = (positionMs: number, completed = false, watchedAt = T0): Progress => ({
  positionMs,
  completed,
  watchedAt,
});

describe('the stage mark', () => {
  const video = youtubeItem();
  // Same id on another source: only source and id together name an item.
  const sameIdElsewhere = dumpertItem({ sourceId: video.sourceId });
  const playing = playingStage('c1', 1, 'now', {
    queue: [queueItem('q1', { media: dumpertItem() })],
  });

  it.each([
    ['no stage known', undefined, video, null],
    ['an empty stage', stage('c1'), video, null],
    ['the current item', playing, video, 'Speelt nu'],
    ['a queued item', playing, dumpertItem(), 'In de wachtrij'],
    ['the same id from another source', playing, sameIdElsewhere, null],
    ['an item elsewhere', playing, youtubeItem({ sourceId: 'anders' }), null],
  ])('%s', (_, s, media, mark) => {
    expect(stageMarkOf(s, media)).toBe(mark);
  });

  it('prefers "Speelt nu" when the current item is queued once more', () => {
    const s = playingStage('c1', 1, 'now', { queue: [queueItem('again')] });
    expect(stageMarkOf(s, video)).toBe('Speelt nu');
  });
});

describe('the progress line', () => {
  it.each([
    ['no progress', null, 60_000, null],
    ['halfway', progress(30_000), 60_000, { share: 0.5, completed: false }],
    ['past the end stays full', progress(90_000), 60_000, { share: 1, completed: false }],
    ['not started', progress(0), 60_000, null],
    ['an unknown duration', progress(30_000), null, null],
    ['completed, full and muted', progress(10_000, true), 60_000, { share: 1, completed: true }],
    ['completed without a duration', progress(0, true), null, { share: 1, completed: true }],
  ])('%s', (_, p, duration, line) => {
    expect(progressShare(p, duration)).toEqual(line);
  });
});

describe('progress per item from the history', () => {
  it('keys by source and id, the newest entry winning', () => {
    const map = progressByKey([
      {
        items: [
          { media: youtubeItem(), progress: progress(5_000, false, T0 + 10) },
          { media: dumpertItem(), progress: progress(0, true, T0) },
        ],
        nextCursor: 'x',
      },
      { items: [{ media: youtubeItem(), progress: progress(9_000, false, T0) }], nextCursor: null },
    ]);
    expect(map.get('youtube:dQw4w9WgXcQ')?.positionMs).toBe(5_000);
    expect(map.get(`dumpert:${dumpertItem().sourceId}`)?.completed).toBe(true);
    expect(map.get(`dumpert:${youtubeItem().sourceId}`)).toBeUndefined();
  });
});

describe('the accessible label', () => {
  it.each([
    [
      'all parts',
      youtubeItem({ nsfw: true }),
      'Rick Astley',
      'Never Gonna Give You Up, Rick Astley, 3:33, NSFW',
    ],
    ['no duration, no meta', dumpertItem(), null, 'Kat valt van kast'],
    [
      'an empty meta line',
      dumpertItem({ durationMs: 3_723_000 }),
      '',
      'Kat valt van kast, 1:02:03',
    ],
  ])('%s', (_, media, meta, label) => {
    expect(itemLabel(media, meta)).toBe(label);
  });
});

import type { StageState } from '@jabberden/contract';
import { playingStage, queueItem, stage } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/index.ts';
import { stagesStore } from '../core/stores/stages.ts';
import { toastStore } from '../core/ui/toast/toasts.ts';
import { libraryStore, LIBRARY_INITIAL } from './state.ts';

// The library's stage actions against a stand-in route call.

const calls: Array<{ name: string; input: any }> = []; // eslint-disable-line @typescript-eslint/no-explicit-any
let answer: (name: string, input: any) => Promise<unknown>; // eslint-disable-line @typescript-eslint/no-explicit-any

vi.mock('../core/api/index.ts', async (original) => ({
  ...(await original<typeof import('../core/api/index.ts')>()),
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  api: (name: string, input: any) => {
    calls.push({ name, input });
    return answer(name, input);
  },
}));

const { addItems, loadPlaylist, playNow } = await import('./actions.ts');

const reqs = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ source: 'youtube' as const, sourceId: `v${i}` }));
const queued = (n: number) => Array.from({ length: n }, (_, i) => queueItem(`q${i}`));
const toasts = () => toastStore.getState().toasts.map((t) => [t.kind, t.title, t.description]);
const failure = (code: string, message = 'Nee.') => new ApiError(code as never, message, 409);

/** The stage the service answers with after an add, as far as these tests care. */
const grown = (s: StageState, n: number): StageState => ({
  ...s,
  rev: s.rev + 1,
  current: s.current ?? queueItem('started'),
  queue: [...s.queue, ...queued(n)].slice(0, 200),
});

beforeEach(() => {
  calls.length = 0;
  toastStore.setState({ toasts: [] });
  libraryStore.setState({ ...LIBRARY_INITIAL }, true);
});
afterEach(() => stagesStore.setState({ stages: {} }));

describe('adding to the stage', () => {
  it('adds 120 next to a queue of 150 as one batch of 50 and says 70 did not fit', async () => {
    const before = playingStage('c1', 1, 'now', { queue: queued(150) });
    stagesStore.setState({ stages: { c1: before } });
    answer = async (_n, input) => grown(before, input.body.items.length);
    expect(await addItems('c1', reqs(120), 'next')).toBe(50);
    expect(calls.map((c) => [c.input.body.mode, c.input.body.items.length])).toEqual([
      ['next', 50],
    ]);
    expect(toasts()).toEqual([['success', 'Hierna: 50 items', '70 pasten er niet meer bij.']]);
  });

  it('sends nothing to a full queue and says so', async () => {
    stagesStore.setState({ stages: { c1: playingStage('c1', 1, 'now', { queue: queued(200) }) } });
    expect(await addItems('c1', reqs(1), 'last')).toBe(0);
    expect(calls).toEqual([]);
    expect(toasts()).toEqual([['error', 'De wachtrij zit vol (200). Haal er eerst wat af.', null]]);
  });

  it('counts the unsent batches as dropped when the service finds the queue full', async () => {
    const before = stage('c1', 1);
    stagesStore.setState({ stages: { c1: before } });
    let n = 0;
    answer = async (_name, input) => {
      if (n++ === 0) return grown(before, input.body.items.length - 1);
      throw failure('queue_full');
    };
    expect(await addItems('c1', reqs(80), 'last', { title: 'x' })).toBe(50);
    // Playback started with the first batch: there was no current item before.
    expect(toasts()).toEqual([
      ['success', 'Op het podium: 50 items', '30 pasten er niet meer bij.'],
    ]);
  });

  it('asks the mixing question when the first batch mixes Spotify in', async () => {
    stagesStore.setState({ stages: { c1: playingStage('c1', 1, 'now') } });
    answer = async () => {
      throw failure('stage_mixed_spotify');
    };
    await addItems('c1', reqs(3), 'last');
    expect(libraryStore.getState().mixed).toEqual({
      kind: 'inputs',
      channelId: 'c1',
      items: reqs(3),
    });
    await playNow('c1', reqs(1)[0]!, 'Eén');
    expect(libraryStore.getState().mixed).toEqual({
      kind: 'inputs',
      channelId: 'c1',
      items: reqs(1),
    });
    expect(toasts()).toEqual([]);
  });

  it('words a loaded playlist and the items that did not fit', async () => {
    answer = async () => ({ stage: playingStage('c1', 4, 'x'), dropped: 2 });
    await loadPlaylist('c1', 'p1', 'append', true);
    expect(calls[0]).toMatchObject({
      name: 'stage.loadPlaylist',
      input: { params: { id: 'c1' }, body: { playlistId: 'p1', mode: 'append', shuffle: true } },
    });
    expect(toasts()).toEqual([
      [
        'success',
        'Achteraan in de wachtrij, gehusseld',
        '2 items pasten niet meer in de wachtrij (max 200).',
      ],
    ]);
    expect(stagesStore.getState().stages.c1?.rev).toBe(4);
  });
});

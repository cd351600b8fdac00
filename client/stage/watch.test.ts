import { playingStage, queueItem } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { followsOwnStart, watchedChannel } from './watch.ts';

describe('the watched channel', () => {
  it.each([
    [{ phase: 'joining', channelId: 'v' }, 'w', 'v'],
    [{ phase: 'connected', channelId: 'v' }, null, 'v'],
    [{ phase: 'reconnecting', channelId: 'v' }, 'w', 'v'],
    [{ phase: 'lost', channelId: 'v' }, 'w', 'v'],
    [{ phase: 'failed', channelId: 'v' }, 'w', 'w'],
    [{ phase: 'replaced', channelId: 'v' }, null, null],
    [{ phase: 'idle', channelId: null }, 'w', 'w'],
    [null, null, null],
  ])('voice %o and watch %s: %s', (voice, watched, expected) => {
    expect(watchedChannel(voice, watched)).toBe(expected);
  });
});

describe('following one own start', () => {
  const before = playingStage('c1', 1, 'q1', { updatedBy: 'u2' });
  const started = playingStage('c1', 2, 'q2', { current: queueItem('q2'), updatedBy: 'u1' });
  const base = {
    openChannelId: 'c1',
    meId: 'u1',
    inVoice: false,
    watched: null,
    before,
    after: started,
  };

  it.each([
    ['a new item started by the member', {}, true],
    ['the first item on an empty stage', { before: undefined }, true],
    ['started by someone else', { after: { ...started, updatedBy: 'u2' } }, false],
    ['the same item', { after: { ...before, rev: 2, updatedBy: 'u1' } }, false],
    ['no current item', { after: { ...started, current: null } }, false],
    ['in voice', { inVoice: true }, false],
    ['already watched', { watched: 'c1' }, false],
    ['signed out', { meId: null }, false],
    ['another channel open', { openChannelId: 'c2' }, false],
  ])('%s: %s', (_name, over, expected) => {
    expect(followsOwnStart({ ...base, ...over })).toBe(expected);
  });
});

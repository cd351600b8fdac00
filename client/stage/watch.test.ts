import { playingStage, queueItem } from '@jabberden/contract/testing';
import { describe, expect, it, vi } from 'vitest';
import { audioVoiceSource, followsOwnStart, watchedChannel } from './watch.ts';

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

describe('the voice session through the audio seam', () => {
  const port = (connection: { phase: string; channelId?: string }) => {
    const listeners = new Set<() => void>();
    return {
      connection: () => connection,
      subscribe: (l: () => void) => {
        listeners.add(l);
        return () => void listeners.delete(l);
      },
      tell: () => listeners.forEach((l) => l()),
      listeners,
    };
  };

  it('reads the room of the session and is nobody before voice is plugged', () => {
    let plugged: ReturnType<typeof port> | null = null;
    const source = audioVoiceSource(() => plugged as never);
    expect(source.current()).toBeNull();
    plugged = port({ phase: 'connected', channelId: 'v' });
    expect(watchedChannel(source.current(), 'w')).toBe('v');
    plugged = port({ phase: 'idle' });
    expect(source.current()).toEqual({ phase: 'idle', channelId: null });
  });

  it('passes on every change of the session and stops when unsubscribed', () => {
    const p = port({ phase: 'joining', channelId: 'v' });
    const source = audioVoiceSource(() => p as never);
    const heard = vi.fn();
    const off = source.subscribe(heard);
    p.tell();
    expect(heard).toHaveBeenCalledTimes(1);
    off();
    p.tell();
    expect(heard).toHaveBeenCalledTimes(1);
    expect(p.listeners.size).toBe(0);
  });
});

import { describe, expect, it } from 'vitest';
import { heldChannel, rejoinDelayMs, roomChannel, shouldEnter, type Connection } from './state.ts';

const phases: Connection[] = [
  { phase: 'idle' },
  { phase: 'joining', channelId: 'c' },
  { phase: 'connected', channelId: 'c', quality: 'good' },
  { phase: 'reconnecting', channelId: 'c' },
  { phase: 'lost', channelId: 'c', rejoins: 3 },
  { phase: 'replaced', channelId: 'c' },
  { phase: 'failed', channelId: 'c', problem: { kind: 'unreachable' } },
];

describe('the channel a connection is about', () => {
  it.each(phases.map((c) => [c.phase, c] as const))('%s', (phase, c) => {
    const holds = ['joining', 'connected', 'reconnecting', 'lost'].includes(phase);
    expect(heldChannel(c)).toBe(holds ? 'c' : null);
    expect(roomChannel(c)).toBe(phase === 'idle' ? null : 'c');
    // Entering the same channel joins exactly when it is not held.
    expect(shouldEnter(c, 'c', true)).toBe(!holds);
    expect(shouldEnter(c, 'other', undefined)).toBe(true);
    expect(shouldEnter(c, 'other', false)).toBe(false);
  });
});

describe('rejoin delays', () => {
  it.each([
    [0, 2000],
    [1, 8000],
    [2, 20000],
    [5, 20000],
  ])('after %s rejoins: %s ms', (n, ms) => expect(rejoinDelayMs(n)).toBe(ms));
});

import { channel } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { channelRouteView, rootView } from './routing.ts';

const channels = Object.fromEntries(
  [
    channel('b', { position: 1 }),
    channel('a', { position: 2 }),
    channel('c', { position: 1, createdAt: 1 }),
  ].map((c) => [c.id, c]),
);

describe('the root route', () => {
  it.each([
    ['the last channel while it exists', channels, 'a', true, { kind: 'open', channelId: 'a' }],
    ['else the first in order', channels, 'gone', true, { kind: 'open', channelId: 'c' }],
    ['the first without a last one', channels, null, false, { kind: 'open', channelId: 'c' }],
    [
      'a last id that only names a built-in',
      channels,
      'constructor',
      true,
      { kind: 'open', channelId: 'c' },
    ],
    ['the empty state once synced', {}, 'a', true, { kind: 'empty' }],
    ['a skeleton before the first sync', {}, null, false, { kind: 'loading' }],
  ])('%s', (_, list, last, synced, view) => {
    expect(rootView(list, last, synced)).toEqual(view);
  });
});

describe('a channel route', () => {
  it.each([
    ['a known channel', 'b', true, 'room'],
    ['an unknown one before the first sync', 'x', false, 'loading'],
    ['an unknown one once synced', 'x', true, 'missing'],
    ['a built-in name', 'toString', true, 'missing'],
  ])('%s', (_, id, synced, kind) => {
    expect(channelRouteView(channels, id, synced).kind).toBe(kind);
  });
});

import type { Channel, GatewayEvent } from '@jabberden/contract';
import { channel } from '@jabberden/contract/testing';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyChannelOrder,
  channelsStore,
  coreStores,
  orderedChannels,
  putChannel,
} from '../../core/stores/index.ts';
import { dropTarget, moveChannel, planMove, type MoveDeps, type MoveTarget } from './move.ts';

describe('planning a move', () => {
  const ids = ['a', 'b', 'c', 'd'];
  it.each<[string, MoveTarget, string[] | null]>([
    ['down by one', { by: 1 }, ['a', 'c', 'b', 'd']],
    ['up by one', { by: -1 }, ['b', 'a', 'c', 'd']],
    ['down to the end', { by: 2 }, ['a', 'c', 'd', 'b']],
    ['past the end', { by: 3 }, null],
    ['before another', { before: 'd' }, ['a', 'c', 'b', 'd']],
    ['after another', { after: 'd' }, ['a', 'c', 'd', 'b']],
    ['before the first', { before: 'a' }, ['b', 'a', 'c', 'd']],
    ['right after its predecessor', { after: 'a' }, null],
    ['right before its successor', { before: 'c' }, null],
    ['before itself', { before: 'b' }, null],
    ['after an unknown one', { after: 'x' }, null],
    ['before an unknown one', { before: 'x' }, null],
  ])('%s', (_, target, expected) => {
    expect(planMove(ids, 'b', target)).toEqual(expected);
  });

  it.each<[string, string, MoveTarget]>([
    ['the first up', 'a', { by: -1 }],
    ['the last down', 'd', { by: 1 }],
    ['an unknown channel', 'x', { by: 1 }],
  ])('moves nothing: %s', (_, id, target) => {
    expect(planMove(ids, id, target)).toBeNull();
  });
});

describe('dropping on an entry', () => {
  it.each([
    [0, { before: 'c' }],
    [19.9, { before: 'c' }],
    [20, { after: 'c' }],
    [40, { after: 'c' }],
  ])('at %s of 40 pixels', (offset, target) => {
    expect(dropTarget('c', offset, 40)).toEqual(target);
  });
});

describe('moving a channel', () => {
  const channelsHook = () => coreStores().find((s) => s.name === 'channels')!;
  const order = () => orderedChannels(channelsStore.getState().channels).map((c) => c.id);
  const names = () =>
    Object.values(channelsStore.getState().channels)
      .map((c) => c.name)
      .sort();

  beforeEach(() => {
    channelsHook().reset();
    ['a', 'b', 'c'].forEach((id, position) => putChannel(channel(id, { position, name: id })));
  });

  function deps(reorder: MoveDeps['reorder']) {
    const news = new Set<() => void>();
    const toastError = vi.fn();
    const d: MoveDeps = {
      channels: () => channelsStore.getState().channels,
      applyOrder: applyChannelOrder,
      putChannel,
      reorder: vi.fn(reorder),
      onOrderNews: (listener) => {
        news.add(listener);
        return () => news.delete(listener);
      },
      toastError,
    };
    const event = (e: GatewayEvent) => {
      channelsHook().applyEvent?.(e, { meId: null, isReading: () => false });
      if (e.type === 'channels.reordered') news.forEach((l) => l());
    };
    return { d, toastError, event };
  }

  it('shows the new order at once and sends the full list', async () => {
    let seen: string[] = [];
    const { d } = deps(async () => {
      seen = order();
      return { ok: true };
    });
    expect(await moveChannel(d, 'c', { before: 'a' })).toBe('moved');
    expect(d.reorder).toHaveBeenCalledWith(['c', 'a', 'b']);
    expect(seen).toEqual(['c', 'a', 'b']);
    expect(order()).toEqual(['c', 'a', 'b']);
  });

  it('sends nothing for a move that changes nothing', async () => {
    const { d } = deps(async () => ({ ok: true }));
    expect(await moveChannel(d, 'a', { by: -1 })).toBe('unchanged');
    expect(d.reorder).not.toHaveBeenCalled();
  });

  it('puts the order back and says why when the service refuses', async () => {
    const refusal = new Error('Dat mag je niet.');
    const { d, toastError } = deps(async () => Promise.reject(refusal));
    expect(await moveChannel(d, 'a', { by: 2 })).toBe('failed');
    expect(order()).toEqual(['a', 'b', 'c']);
    expect(toastError).toHaveBeenCalledWith(refusal);
  });

  it('keeps what changed meanwhile when putting the order back', async () => {
    let fail: (e: unknown) => void = () => {};
    const { d, event } = deps(() => new Promise((_, reject) => (fail = reject)));
    const moving = moveChannel(d, 'a', { by: 2 });
    event({
      type: 'channel.upserted',
      channel: { ...channel('b', { position: 0 }), name: 'b hernoemd' } as Channel,
    });
    event({ type: 'channel.upserted', channel: channel('d', { position: 3, name: 'd' }) });
    event({ type: 'channel.deleted', channelId: 'c' });
    fail(new Error('weg'));
    await moving;
    expect(names()).toEqual(['a', 'b hernoemd', 'd']);
    expect(order()).toEqual(['a', 'b', 'd']);
  });

  it('leaves the service’s own order standing once it has told it', async () => {
    let fail: (e: unknown) => void = () => {};
    const { d, event } = deps(() => new Promise((_, reject) => (fail = reject)));
    const moving = moveChannel(d, 'a', { by: 2 });
    event({ type: 'channels.reordered', ids: ['b', 'c', 'a'] });
    fail(new Error('time-out'));
    await moving;
    expect(order()).toEqual(['b', 'c', 'a']);
  });
});

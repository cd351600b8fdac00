import type { GatewayEvent } from '@jabberden/contract';
import { message, user } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { joinNames } from '../../core/members/names.ts';
import { createTypingMarks, createTypingSender, OFFLINE_LINE, typingLine } from './typing.ts';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('sending typing', () => {
  function setup(ready = () => true) {
    const sent: number[] = [];
    let now = 0;
    const sender = createTypingSender({ send: () => sent.push(now), ready, now: () => now });
    return { sender, sent, at: (t: number) => (now = t) };
  }

  it('sends once every 4 seconds for keystrokes every second', () => {
    const { sender, sent, at } = setup();
    for (let t = 0; t <= 12_000; t += 1000) {
      at(t);
      sender.keystroke('c1');
    }
    expect(sent).toEqual([0, 4000, 8000, 12_000]);
  });

  it('waits the full interval, and keeps channels apart', () => {
    const { sender, sent, at } = setup();
    sender.keystroke('c1');
    at(3999);
    sender.keystroke('c1');
    sender.keystroke('c2');
    expect(sent).toEqual([0, 3999]);
  });

  it('sends at once after a message went out', () => {
    const { sender, sent, at } = setup();
    sender.keystroke('c1');
    at(500);
    sender.sent('c1');
    sender.keystroke('c1');
    expect(sent).toEqual([0, 500]);
  });

  it('counts nothing while the connection is not ready', () => {
    let ready = false;
    const { sender, sent, at } = setup(() => ready);
    sender.keystroke('c1');
    ready = true;
    at(1000);
    sender.keystroke('c1');
    expect(sent).toEqual([1000]);
  });
});

describe('the typing marks of others', () => {
  const typing = (userId: string, channelId = 'c1'): GatewayEvent => ({
    type: 'typing',
    channelId,
    userId,
  });

  it('lists typists in order of arrival, once each, never the member', () => {
    const marks = createTypingMarks();
    ['u2', 'u3', 'u2', 'u1'].forEach((u) => marks.apply(typing(u), 'u1'));
    marks.apply(typing('u4', 'c2'), 'u1');
    expect(marks.typersOf('c1')).toEqual(['u2', 'u3']);
    expect(marks.typersOf('c2')).toEqual(['u4']);
  });

  it('drops a mark 6 seconds after its last event', () => {
    const marks = createTypingMarks();
    marks.apply(typing('u2'), 'u1');
    vi.advanceTimersByTime(4000);
    marks.apply(typing('u2'), 'u1');
    marks.apply(typing('u3'), 'u1');
    vi.advanceTimersByTime(5999);
    expect(marks.typersOf('c1')).toEqual(['u2', 'u3']);
    vi.advanceTimersByTime(1);
    expect(marks.typersOf('c1')).toEqual([]);
  });

  it('drops the author at once when their message arrives', () => {
    const marks = createTypingMarks();
    marks.apply(typing('u2'), 'u1');
    marks.apply(typing('u3'), 'u1');
    marks.apply({ type: 'message.created', message: message('m1', 'c1', 'u2') }, 'u1');
    expect(marks.typersOf('c1')).toEqual(['u3']);
    // Its old timer no longer ends a new mark early.
    vi.advanceTimersByTime(3000);
    marks.apply(typing('u2'), 'u1');
    vi.advanceTimersByTime(3000);
    expect(marks.typersOf('c1')).toEqual(['u2']);
  });

  it('keeps a channel named like a built-in as a channel', () => {
    const marks = createTypingMarks();
    marks.apply(typing('u2', '__proto__'), 'u1');
    expect(marks.typersOf('__proto__')).toEqual(['u2']);
    expect(marks.typersOf('constructor')).toEqual([]);
  });

  it('forgets everything on clearing', () => {
    const marks = createTypingMarks();
    marks.apply(typing('u2'), 'u1');
    marks.clear();
    expect(marks.store.getState().typers).toEqual({});
    marks.apply(typing('u3'), 'u1');
    vi.advanceTimersByTime(6000);
    expect(marks.store.getState().typers).toEqual({});
  });
});

describe('the typing line', () => {
  const users = Object.fromEntries(
    [
      user('u1', { displayName: 'Ik' }),
      user('u2', { displayName: 'Anna' }),
      user('u3', { displayName: 'Bas' }),
      user('u4', { displayName: 'Cor' }),
      user('u5', { displayName: 'Dirk' }),
      user('u6', { displayName: 'Weg', disabled: true }),
    ].map((u) => [u.id, u]),
  );
  const line = (typers: string[], offline = false) =>
    typingLine(typers, { meId: 'u1', users, offline });

  it.each([
    [[], ''],
    [['u1'], ''],
    [['u2'], 'Anna is aan het typen…'],
    [['u2', 'u3'], 'Anna en Bas zijn aan het typen…'],
    [['u2', 'u1', 'u3', 'u4'], 'Anna, Bas en Cor zijn aan het typen…'],
    [['u2', 'u3', 'u4', 'u5'], 'Meerdere mensen zijn aan het typen…'],
    [['u6'], 'Voormalig lid is aan het typen…'],
    [['u9', 'u2'], 'Voormalig lid en Anna zijn aan het typen…'],
  ])('%j', (typers, text) => {
    expect(line(typers)).toBe(text);
  });

  it('speaks of the lost connection instead while offline', () => {
    expect(line(['u2'], true)).toBe(OFFLINE_LINE);
    expect(line([], true)).toBe(OFFLINE_LINE);
  });
});

describe('joining names', () => {
  it.each([
    [[], ''],
    [['Anna'], 'Anna'],
    [['Anna', 'Bas'], 'Anna en Bas'],
    [['Anna', 'Bas', 'Cor', 'Dirk'], 'Anna, Bas, Cor en Dirk'],
  ])('%j', (names, text) => {
    expect(joinNames(names)).toBe(text);
  });
});

import { describe, expect, it } from 'vitest';
import type { Connection } from '../state.ts';
import {
  captureAccelerator,
  decibelText,
  idleMessage,
  JUST_LEFT_MS,
  JustLeft,
  keyCaps,
  participantMark,
  sensitivityFromSlider,
  shownParticipants,
  sliderValue,
  volumeFromSlider,
} from './strip.ts';
import { user } from '@jabberden/contract/testing';

const p = (userId: string, muted = false, deafened = false) => ({
  userId,
  muted,
  deafened,
  joinedAt: 1,
});

describe('the memory of a channel just left', () => {
  const connected: Connection = { phase: 'connected', channelId: 'c1', quality: 'good' };

  it('remembers the held channel for ten seconds after going idle', () => {
    const m = new JustLeft();
    m.observe(connected, 0);
    m.observe({ phase: 'idle' }, 1000);
    expect(m.channel(1000 + JUST_LEFT_MS - 1)).toBe('c1');
    expect(m.remainingMs(1000)).toBe(JUST_LEFT_MS);
    expect(m.channel(1000 + JUST_LEFT_MS)).toBeNull();
  });

  it.each<[string, Connection]>([
    ['failed', { phase: 'failed', channelId: 'c1', problem: { kind: 'unreachable' } }],
    ['replaced', { phase: 'replaced', channelId: 'c1' }],
  ])('keeps nothing when idle follows %s, which held no channel', (_, before) => {
    const m = new JustLeft();
    m.observe(before, 0);
    m.observe({ phase: 'idle' }, 1);
    expect(m.channel(2)).toBeNull();
  });

  it('forgets at once when another phase begins', () => {
    const m = new JustLeft();
    m.observe(connected, 0);
    m.observe({ phase: 'idle' }, 1);
    m.observe({ phase: 'joining', channelId: 'c2' }, 2);
    expect(m.channel(3)).toBeNull();
  });
});

describe('the join card message', () => {
  const base = {
    voiceOn: true,
    channelId: 'c1',
    meId: 'me',
    channelName: (id: string) => (id === 'c2' ? 'muziek' : id === 'c1' ? 'algemeen' : null),
    justLeft: null,
  };

  it.each([
    [
      'voice off wins over everything',
      { voiceOn: false, rooms: { c1: [p('me')] } },
      { kind: 'voiceOff' },
    ],
    [
      'in this room from elsewhere',
      { rooms: { c1: [p('x'), p('me')] } },
      { kind: 'hereElsewhere' },
    ],
    ['in another known room', { rooms: { c2: [p('me')] } }, { kind: 'inOther', name: 'muziek' }],
    ['in an unknown room', { rooms: { c9: [p('me')] } }, { kind: 'participants' }],
    ['not in voice', { rooms: { c1: [p('x')] } }, { kind: 'participants' }],
    [
      'the room just left does not count',
      { rooms: { c1: [p('me')] }, justLeft: 'c1' },
      { kind: 'participants' },
    ],
    [
      'past the room just left, the next one counts',
      { rooms: { c1: [p('me')], c2: [p('me')] }, justLeft: 'c1' },
      { kind: 'inOther', name: 'muziek' },
    ],
  ])('%s', (_, over, expected) => {
    expect(idleMessage({ ...base, ...over })).toEqual(expected);
  });
});

describe('participants', () => {
  it('keeps the store order and leaves out those without a user record', () => {
    const users = { b: user('b'), a: user('a') };
    expect(shownParticipants([p('b'), p('gone'), p('a')], users).map((x) => x.userId)).toEqual([
      'b',
      'a',
    ]);
  });

  it.each([
    [false, false, null],
    [true, false, 'Microfoon uit'],
    [true, true, 'Hoort niets'],
    [false, true, 'Hoort niets'],
  ])('muted %s, deafened %s shows %s', (muted, deafened, mark) => {
    expect(participantMark({ muted, deafened })).toBe(mark);
  });
});

describe('volume sliders', () => {
  it.each([
    [0, 0],
    [1, 100],
    [2, 200],
    [2.5, 200],
    [-1, 0],
    [0.42, 40],
    [0.43, 45],
  ])('volume %s shows as %s %', (volume, shown) => {
    expect(sliderValue(volume)).toBe(shown);
  });

  it.each([
    [0, 0],
    [100, 1],
    [200, 2],
    [205, 2],
    [-5, 0],
  ])('slider %s sets volume %s', (value, volume) => {
    expect(volumeFromSlider(value)).toBe(volume);
  });
});

describe('sensitivity', () => {
  it.each([
    [-70, -70],
    [-10, -10],
    [-71, null],
    [-9, null],
    [Number.NaN, null],
  ])('slider %s stores %s', (value, stored) => {
    expect(sensitivityFromSlider(value)).toBe(stored);
  });

  it('shows a true minus sign and a no-break space', () => {
    expect(decibelText(-48)).toBe('\u221248\u00a0dB');
  });
});

describe('shortcuts', () => {
  it.each([
    ['Ctrl+Alt+KeyM', 'windows', ['Ctrl', 'Alt', 'M']],
    ['Shift+Ctrl+Digit5', 'other', ['Ctrl', 'Shift', '5']],
    ['Super+Space', 'windows', ['Win', 'Spatie']],
    ['Ctrl+Alt+Shift+Super+KeyM', 'macos', ['⌃', '⌥', '⇧', '⌘', 'M']],
    ['NumpadAdd', 'other', ['Num Add']],
    ['F13', 'other', ['F13']],
    ['Ctrl+Nonsense', 'other', ['Ctrl+Nonsense']],
  ] as const)('%s on %s shows as %j', (text, platform, caps) => {
    expect(keyCaps(text, platform)).toEqual(caps);
  });

  const press = (
    code: string,
    mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {},
  ) => ({
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
  });

  it.each([
    [press('ControlLeft', { ctrlKey: true }), null],
    [press('KeyM', { ctrlKey: true }), 'Ctrl+KeyM'],
    [press('Backspace', { ctrlKey: true }), 'Ctrl+Backspace'],
    [
      press('KeyM', { metaKey: true, shiftKey: true, altKey: true, ctrlKey: true }),
      'Ctrl+Alt+Shift+Super+KeyM',
    ],
    [press('LaunchMail'), null],
  ])('captures %j as %s', (e, text) => {
    expect(captureAccelerator(e)).toBe(text);
  });
});

import { permissionsFor, type ReadState } from '@jabberden/contract';
import { channel, readState } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { UI_DEFAULTS } from '../../core/stores/ui.ts';
import {
  activateEntry,
  channelOptions,
  countText,
  entryLook,
  entryTooltip,
} from './look.ts';

describe('count badges', () => {
  it.each([
    [0, ''],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [12345, '99+'],
  ])('%i shows "%s"', (n, text) => {
    expect(countText(n)).toBe(text);
  });
});

describe('a channel entry', () => {
  const rs = (unreadCount: number, mentionCount = 0) =>
    readState('c1', { unreadCount, mentionCount });
  it.each<[string, ReadState | undefined, string | null, boolean, object]>([
    ['nothing new', rs(0), null, true, { weight: 'muted', badge: null }],
    ['no read state at all', undefined, null, true, { weight: 'muted', badge: null }],
    [
      'unread elsewhere',
      rs(3),
      null,
      true,
      { weight: 'semibold', badge: { kind: 'unread', label: 'Ongelezen' } },
    ],
    ['unread, open, chat visible', rs(3), 'c1', true, { weight: 'bold', badge: null }],
    [
      'unread, open, chat hidden',
      rs(3),
      'c1',
      false,
      { weight: 'bold', badge: { kind: 'unread', label: 'Ongelezen' } },
    ],
    ['open, nothing new', rs(0), 'c1', false, { weight: 'bold', badge: null }],
    [
      'mentioned: the badge, not the dot',
      rs(4, 1),
      null,
      true,
      { weight: 'semibold', badge: { kind: 'mentions', text: '1', label: '1 keer genoemd' } },
    ],
    [
      'mentioned on the open channel with its chat visible',
      rs(4, 2),
      'c1',
      true,
      { weight: 'bold', badge: { kind: 'mentions', text: '2', label: '2 keer genoemd' } },
    ],
    [
      'mentioned more than 99 times',
      rs(150, 150),
      null,
      true,
      { weight: 'semibold', badge: { kind: 'mentions', text: '99+', label: '150 keer genoemd' } },
    ],
  ])('%s', (_, state, openChannelId, chatVisible, look) => {
    expect(entryLook('c1', state, { openChannelId, chatVisible })).toEqual(look);
  });
});

describe('the entry tooltip', () => {
  it.each([
    [
      'topic and voice in the strip',
      'Films',
      ['Anna', 'Bas', 'Cor'],
      true,
      'Films · In spraak · Anna, Bas en Cor · Openen en meedoen met spraak',
    ],
    [
      'the vertical list leaves voice out',
      'Films',
      ['Anna'],
      false,
      'Films · Openen en meedoen met spraak',
    ],
    ['no topic, nobody in voice', '', [], true, 'Openen en meedoen met spraak'],
    [
      'two in voice',
      '',
      ['Anna', 'Bas'],
      true,
      'In spraak · Anna en Bas · Openen en meedoen met spraak',
    ],
  ])('%s', (_, topic, names, horizontal, text) => {
    expect(entryTooltip({ topic }, names, horizontal)).toBe(text);
  });
});

describe('channel options', () => {
  const mine = channel('c1', { createdBy: 'u1' });
  const other = channel('c2', { createdBy: 'u9' });
  const order = ['c1', 'c2', 'c3'];
  const member = permissionsFor({ id: 'u1', role: 'member' });
  const admin = permissionsFor({ id: 'u1', role: 'admin' });
  const summary = (options: ReturnType<typeof channelOptions>) =>
    options.map((o) =>
      o.kind === 'separator' ? '—' : `${o.label}${'disabled' in o && o.disabled ? ' (uit)' : ''}`,
    );

  it.each([
    ['a member on their own channel', mine, order, member, false, ['Naam en onderwerp']],
    ['a member on somebody else’s channel: no menu', other, order, member, false, []],
    ['nobody signed in', mine, order, permissionsFor(null), false, []],
    [
      'staff, first channel, vertical',
      mine,
      order,
      admin,
      false,
      ['Naam en onderwerp', 'Omhoog (uit)', 'Omlaag', '—', 'Verwijderen'],
    ],
    [
      'staff, last channel, horizontal',
      channel('c3'),
      order,
      admin,
      true,
      ['Naam en onderwerp', 'Naar links', 'Naar rechts (uit)', '—', 'Verwijderen'],
    ],
    [
      'staff, the only channel',
      mine,
      ['c1'],
      admin,
      false,
      ['Naam en onderwerp', 'Omhoog (uit)', 'Omlaag (uit)', '—', 'Verwijderen (uit)'],
    ],
  ])('%s', (_, ch, ids, can, horizontal, expected) => {
    expect(summary(channelOptions(ch, ids, can, horizontal))).toEqual(expected);
  });
});

describe('activating an entry', () => {
  const ui = { ...UI_DEFAULTS, openChannelId: 'c2' };
  const voice = { offered: true, connectedChannelId: null };
  it.each([
    ['another channel: voice and chat', ui, voice, { joinVoice: true, openChat: true }],
    [
      'voice unknown counts as offered',
      ui,
      { offered: undefined, connectedChannelId: null },
      { joinVoice: true, openChat: true },
    ],
    [
      'no voice on this service',
      ui,
      { offered: false, connectedChannelId: null },
      { joinVoice: false, openChat: true },
    ],
    [
      'already in its voice room',
      ui,
      { offered: true, connectedChannelId: 'c1' },
      { joinVoice: false, openChat: true },
    ],
    [
      'cinema with its chat hidden',
      { ...ui, roomLayout: 'cinema' as const },
      voice,
      { joinVoice: true, openChat: false },
    ],
    [
      'cinema with its chat open',
      { ...ui, roomLayout: 'cinema' as const, cinemaChatOpen: true },
      voice,
      { joinVoice: true, openChat: true },
    ],
    [
      'the open one while a side panel shows',
      { ...ui, openChannelId: 'c1', sidePanel: 'members' as const },
      voice,
      { joinVoice: true, openChat: false },
    ],
    [
      'the open one on another tab',
      { ...ui, openChannelId: 'c1', roomTab: 'queue' },
      voice,
      { joinVoice: true, openChat: false },
    ],
    [
      'another one while a side panel shows',
      { ...ui, sidePanel: 'library' as const },
      voice,
      { joinVoice: true, openChat: true },
    ],
  ])('%s', (_, state, v, expected) => {
    expect(activateEntry('c1', state, v)).toEqual(expected);
  });
});

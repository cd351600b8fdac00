import type { Presence, User } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { presence, T0, user } from '@jabberden/contract/testing';
import { memberLine, membersView, roleBadge, sectionHeading } from './members.ts';

const byId = <T>(list: T[], key: (t: T) => string) =>
  Object.fromEntries(list.map((t) => [key(t), t]));
const users = (list: User[]) => byId(list, (u) => u.id);
const presences = (list: Presence[]) => byId(list, (p) => p.userId);
const names = (view: ReturnType<typeof membersView>) =>
  view.state === 'list'
    ? view.sections.map((s) => [s.title, s.members.map((u) => u.displayName)])
    : view.state;

describe('member grouping', () => {
  it('puts online members first, each group by display name in Dutch order, without disabled accounts', () => {
    const list = users([
      user('1', { displayName: 'zoë' }),
      user('2', { displayName: 'Émile' }),
      user('3', { displayName: 'anna' }),
      user('4', { displayName: 'Bram' }),
      user('5', { displayName: 'Eva', disabled: true }),
      user('6', { displayName: 'Daan' }),
    ]);
    const online = presences([presence('1'), presence('3'), presence('5'), presence('4', false)]);
    expect(names(membersView(list, online, true))).toEqual([
      ['Online', ['anna', 'zoë']],
      ['Offline', ['Bram', 'Daan', 'Émile']],
    ]);
  });

  it.each([
    ['nobody known before the first sync', [], false, 'loading'],
    ['nobody known after it', [], true, 'empty'],
    ['only disabled accounts', [user('1', { disabled: true })], false, 'empty'],
  ])('%s: %s', (_name, list, synced, expected) => {
    expect(membersView(users(list), {}, synced).state).toBe(expected);
  });

  it('leaves out a group with nobody in it', () => {
    const list = users([user('1'), user('2')]);
    expect(names(membersView(list, {}, true))).toEqual([['Offline', ['Lid 1', 'Lid 2']]]);
    expect(names(membersView(list, presences([presence('1'), presence('2')]), true))).toEqual([
      ['Online', ['Lid 1', 'Lid 2']],
    ]);
  });

  it('heads a group with its count, and names it with a colon', () => {
    expect(sectionHeading({ title: 'Online', members: [user('1'), user('2')] })).toEqual({
      text: 'Online · 2',
      label: 'Online: 2',
    });
  });

  it('badges owners and admins only', () => {
    expect([
      roleBadge({ role: 'owner' }),
      roleBadge({ role: 'admin' }),
      roleBadge({ role: 'member' }),
    ]).toEqual(['Eigenaar', 'Beheerder', null]);
  });
});

describe('the line under a member', () => {
  const now = new Date(2026, 5, 17, 15, 0, 0).getTime();
  const ago = (ms: number) => ({ online: false, lastSeenAt: now - ms });
  const DAY = 86_400_000;
  const bea = { username: 'bea' };

  it.each([
    ['in a voice room while offline', { online: false, lastSeenAt: T0 }, 'muziek', 'In #muziek'],
    [
      'in a voice room while online',
      { online: true, lastSeenAt: null },
      'algemeen',
      'In #algemeen',
    ],
    ['online', { online: true, lastSeenAt: now - 5 * DAY }, null, '@bea'],
    ['never seen', { online: false, lastSeenAt: null }, null, '@bea'],
    ['no presence at all', undefined, null, '@bea'],
    ['seen 30 seconds ago', ago(30_000), null, 'Gezien zojuist'],
    ['seen 90 seconds ago', ago(90_000), null, 'Gezien 1 minuut geleden'],
    ['seen 59 minutes ago', ago(59 * 60_000), null, 'Gezien 59 minuten geleden'],
    ['seen 3 hours ago', ago(3 * 3_600_000), null, 'Gezien 3 uur geleden'],
    ['seen yesterday', ago(DAY + 60_000), null, 'Gezien gisteren'],
    ['seen the day before yesterday', ago(2 * DAY + 60_000), null, 'Gezien eergisteren'],
    ['seen 6 days ago', ago(6 * DAY), null, 'Gezien 6 dagen geleden'],
    ['seen 8 days ago', ago(8 * DAY), null, 'Gezien 9 jun'],
    [
      'seen last year',
      { online: false, lastSeenAt: new Date(2025, 11, 3).getTime() },
      null,
      'Gezien 3 dec 2025',
    ],
  ] as const)('%s', (_name, p, voice, expected) => {
    expect(memberLine(bea, p, voice, now).text).toBe(expected);
  });
});

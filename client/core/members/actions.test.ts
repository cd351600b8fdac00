import type { Actor, Role } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { disableDescription, memberActions } from './actions.ts';

const actors: Record<string, Actor> = {
  owner: { id: 'o', role: 'owner' },
  admin: { id: 'a', role: 'admin' },
  member: { id: 'm', role: 'member' },
};
const target = (id: string, role: Role) => ({ id, role });

describe('member actions follow the permission rules', () => {
  it.each([
    ['owner', target('a2', 'admin'), ['resetLink', 'demote', 'disable']],
    ['owner', target('m2', 'member'), ['resetLink', 'promote', 'disable']],
    ['owner', target('o2', 'owner'), []],
    ['owner', target('o', 'owner'), []],
    ['admin', target('m2', 'member'), ['resetLink', 'disable']],
    ['admin', target('a2', 'admin'), []],
    ['admin', target('o', 'owner'), []],
    ['admin', target('a', 'admin'), []],
    ['member', target('m2', 'member'), []],
    ['member', target('a', 'admin'), []],
    ['member', target('m', 'member'), []],
  ] as const)('%s on %o', (actor, t, expected) => {
    expect(memberActions(actors[actor]!, t)).toEqual(expected);
  });

  it('offers nothing while nobody is signed in', () => {
    expect(memberActions(null, target('m2', 'member'))).toEqual([]);
  });
});

describe('texts', () => {
  it('mentions the lost admin role only for admins, and only in group management', () => {
    expect(disableDescription('Anna', 'admin', 'herd')).toBe(
      'Anna wordt meteen overal uitgelogd, uit spraak gehaald en kan niet meer inloggen. Beheerder is het account daarna ook niet meer. Berichten blijven staan. In de ledenlijst staat het account dan niet meer; hier, onder Groepsbeheer, zet je het weer aan.',
    );
    expect(disableDescription('Bram', 'member', 'herd')).not.toContain('Beheerder');
    expect(disableDescription('Anna', 'admin', 'panel')).toBe(
      'Anna wordt meteen overal uitgelogd en uit spraak gehaald, en komt er niet meer in. Berichten blijven staan.',
    );
  });
});

import { user } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { knownPresence } from '../members/presence.ts';
import { seenText, sortByRole, splitAccounts } from './members.ts';

describe('account lists', () => {
  it('sorts by role, then by name ignoring case and accents', () => {
    const sorted = sortByRole([
      user('1', { displayName: 'zoë', role: 'member' }),
      user('2', { displayName: 'Émile', role: 'member' }),
      user('3', { displayName: 'bram', role: 'admin' }),
      user('4', { displayName: 'Anna', role: 'admin' }),
      user('5', { displayName: 'Zeger', role: 'owner' }),
      user('6', { displayName: 'emma', role: 'member' }),
    ]);
    expect(sorted.map((u) => u.displayName)).toEqual([
      'Zeger',
      'Anna',
      'bram',
      'Émile',
      'emma',
      'zoë',
    ]);
  });

  it('keeps disabled accounts apart', () => {
    const { enabled, disabled } = splitAccounts([
      user('1', { disabled: true }),
      user('2'),
      user('3', { disabled: true }),
    ]);
    expect(enabled.map((u) => u.id)).toEqual(['2']);
    expect(disabled.map((u) => u.id).sort()).toEqual(['1', '3']);
  });
});

describe('texts', () => {
  it('tells presence', () => {
    const now = Date.UTC(2026, 5, 1, 12);
    expect(seenText({ online: true, lastSeenAt: now - 10 }, now)).toBe('Online');
    expect(seenText({ online: false, lastSeenAt: null }, now)).toBe('Nog niet gezien');
    expect(seenText(undefined, now)).toBe('Nog niet gezien');
    expect(seenText({ online: false, lastSeenAt: now - 90_000 }, now)).toBe(
      'Gezien 1 minuut geleden',
    );
    expect(seenText({ online: false, lastSeenAt: now - 86_400_000 }, now)).toBe('Gezien gisteren');
  });
});

describe('presence as far as it is known', () => {
  const held = {
    on: { userId: 'on', online: true, lastSeenAt: 1_000 },
    off: { userId: 'off', online: false, lastSeenAt: 2_000 },
    never: { userId: 'never', online: false, lastSeenAt: null },
  };

  it('shows nobody online during an outage; who was is seen when it began', () => {
    expect(knownPresence(held, 5_000)).toEqual({
      on: { userId: 'on', online: false, lastSeenAt: 5_000 },
      off: held.off,
      never: held.never,
    });
    expect(seenText(knownPresence(held, 5_000).on, 5_000 + 90_000)).toBe('Gezien 1 minuut geleden');
  });
});

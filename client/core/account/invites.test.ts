import { invite } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { creatorText, expiryText, linkText, openInvites, usesText } from './invites.ts';

const NOW = Date.UTC(2026, 5, 1, 12);
const HOUR = 3_600_000;

describe('open invites', () => {
  it.each([
    ['unused, no expiry', {}, true],
    ['revoked', { revoked: true }, false],
    ['expired a moment ago', { expiresAt: NOW - 1 }, false],
    ['expiring exactly now', { expiresAt: NOW }, false],
    ['expiring later', { expiresAt: NOW + 1 }, true],
    ['all uses spent', { maxUses: 5, uses: 5 }, false],
    ['used more than allowed', { maxUses: 5, uses: 7 }, false],
    ['one use left', { maxUses: 5, uses: 4 }, true],
    ['unlimited, used often', { maxUses: null, uses: 900 }, true],
  ] as const)('%s → listed: %s', (_name, over, listed) => {
    expect(openInvites([invite('c', over)], NOW)).toHaveLength(listed ? 1 : 0);
  });

  it('lists the newest first', () => {
    const list = openInvites(
      [
        invite('old', { createdAt: NOW - 3 * HOUR }),
        invite('new', { createdAt: NOW }),
        invite('mid', { createdAt: NOW - HOUR }),
      ],
      NOW,
    );
    expect(list.map((i) => i.code)).toEqual(['new', 'mid', 'old']);
  });
});

describe('invite row texts', () => {
  it.each([
    [null, 0, 'Onbeperkt vaak'],
    [1, 0, 'Eén keer'],
    [5, 4, 'Nog één van de 5 keer'],
    [5, 0, 'Nog 5 van de 5 keer'],
    [10, 3, 'Nog 7 van de 10 keer'],
    [5, 9, 'Nog 0 van de 5 keer'],
  ] as const)('max %s, used %s: %s', (maxUses, uses, text) => {
    expect(usesText({ maxUses, uses })).toBe(text);
  });

  it.each([
    [null, 'verloopt nooit'],
    [NOW + 59 * 60_000, 'verloopt binnen een uur'],
    [NOW + HOUR, 'verloopt over 1 uur'],
    [NOW + 47 * HOUR + 59 * 60_000, 'verloopt over 47 uur'],
    [NOW + 48 * HOUR, 'verloopt over 2 dagen'],
    [NOW + 167 * HOUR, 'verloopt over 6 dagen'],
    [NOW + 2160 * HOUR, 'verloopt over 90 dagen'],
  ] as const)('expiry %s: %s', (expiresAt, text) => {
    expect(expiryText({ expiresAt }, NOW)).toBe(text);
  });

  it('names the creator, the server, or someone unknown', () => {
    const users = new Map([['u1', { displayName: 'Anna' }]]);
    expect(creatorText({ createdBy: 'u1' }, users)).toBe('Anna');
    expect(creatorText({ createdBy: null }, users)).toBe('de server');
    expect(creatorText({ createdBy: 'gone' }, users)).toBe('iemand');
  });

  it('shows the link without its scheme', () => {
    expect(linkText('https://x.nl/uitnodiging/abc')).toBe('x.nl/uitnodiging/abc');
    expect(linkText('http://127.0.0.1:8080/uitnodiging/abc')).toBe(
      '127.0.0.1:8080/uitnodiging/abc',
    );
  });
});

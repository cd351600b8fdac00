import type { SessionInfo } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/index.ts';
import { deviceKind, deviceLabel, revokeAll, sessionLine } from './sessions.ts';

const NOW = new Date(2026, 5, 10, 12).getTime();

const session = (over: Partial<SessionInfo>): SessionInfo => ({
  id: 's',
  device: 'Chrome op Linux',
  createdAt: new Date(2026, 2, 3).getTime(),
  lastSeenAt: NOW,
  current: false,
  ...over,
});

describe('session rows', () => {
  it.each([
    ['Safari op iPhone', 'phone'],
    ['iPad van Anna', 'phone'],
    ['Jabberden op Android', 'phone'],
    ['Firefox op Windows', 'computer'],
    [null, 'computer'],
  ] as const)('%s is a %s', (device, kind) => {
    expect(deviceKind(device)).toBe(kind);
  });

  it('labels a missing or empty device', () => {
    expect(deviceLabel(null)).toBe('Onbekend apparaat');
    expect(deviceLabel('   ')).toBe('Onbekend apparaat');
    expect(deviceLabel('  Laptop  ')).toBe('Laptop');
  });

  it.each([
    [{ current: true }, 'Nu actief · ingelogd op 3 mrt'],
    [{ lastSeenAt: NOW - 20_000 }, 'Actief zojuist · ingelogd op 3 mrt'],
    [{ lastSeenAt: NOW - 5 * 60_000 }, 'Actief 5 minuten geleden · ingelogd op 3 mrt'],
    [{ lastSeenAt: NOW - 86_400_000 }, 'Actief gisteren · ingelogd op 3 mrt'],
    [
      { lastSeenAt: NOW - 10 * 86_400_000, createdAt: new Date(2025, 11, 24).getTime() },
      'Actief 31 mei · ingelogd op 24 dec 2025',
    ],
  ] as const)('%o', (over, line) => {
    expect(sessionLine(session(over), NOW)).toBe(line);
  });
});

describe('ending sessions', () => {
  it('sends every revoke at once and counts a session already gone as ended', async () => {
    const started: string[] = [];
    const pending = new Map<string, (fail?: unknown) => void>();
    const revoke = (id: string) =>
      new Promise<void>((resolve, reject) => {
        started.push(id);
        pending.set(id, (fail) => (fail ? reject(fail) : resolve()));
      });
    const done = revokeAll(['a', 'b', 'c'], revoke);
    expect(started).toEqual(['a', 'b', 'c']);
    pending.get('a')!();
    pending.get('b')!(new ApiError('not_found', 'weg', 404));
    pending.get('c')!(new ApiError('network', 'geen verbinding', 0));
    expect(await done).toEqual({ failed: ['c'] });
  });
});

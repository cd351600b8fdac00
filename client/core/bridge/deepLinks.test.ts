import { describe, expect, it, vi } from 'vitest';
import { DeepLinkHub, parseDeepLink } from './deepLinks.ts';

const state = 'A'.repeat(16);

describe('parseDeepLink', () => {
  it.each([
    ['jabberden://open', { kind: 'open' }],
    ['jabberden://open/', { kind: 'open' }],
    ['jabberden://invite/abc', { kind: 'invite', code: 'abc' }],
    ['pellow://invite/Ab_9-', { kind: 'invite', code: 'Ab_9-' }],
    ['jabberden://reset/tok-1', { kind: 'reset', token: 'tok-1' }],
    [
      `jabberden://oauth/spotify?code=a.b~c&state=${state}`,
      { kind: 'spotify', state, result: { code: 'a.b~c' } },
    ],
    [
      `jabberden://oauth/spotify?state=${state}&error=access_denied`,
      { kind: 'spotify', state, result: { error: 'access_denied' } },
    ],
  ])('reads %s', (raw, link) => {
    expect(parseDeepLink(raw)).toEqual(link);
  });

  it.each([
    'jabberden://invite/abc?x=1',
    'jabberden://invite/abc#x',
    'jabberden://iemand@invite/abc',
    'jabberden://invite:99/abc',
    'jabberden://invite:80/abc',
    'jabberden:invite/abc',
    'jabberden://invite/abc/def',
    'jabberden://invite/',
    'jabberden://invite/a%20b',
    `jabberden://invite/${'a'.repeat(65)}`,
    'https://invite/abc',
    'jabberden://open?x=1',
    `jabberden://oauth/spotify?code=x&state=short`,
    `jabberden://oauth/spotify?code=x&error=y&state=${state}`,
    `jabberden://invite/${'a'.repeat(2040)}`,
    'not a link',
  ])('ignores %s', (raw) => {
    expect(parseDeepLink(raw)).toBeNull();
  });
});

describe('DeepLinkHub', () => {
  it('holds the newest invite until someone listens, then delivers live', () => {
    const hub = new DeepLinkHub();
    hub.receive('jabberden://invite/first');
    hub.receive('jabberden://invite/second');
    const codes: string[] = [];
    const off = hub.on('invite', (l) => codes.push(l.code));
    hub.receive('jabberden://invite/third');
    off();
    hub.receive('jabberden://invite/fourth');
    hub.on('invite', (l) => codes.push(`late:${l.code}`));
    expect(codes).toEqual(['second', 'third', 'late:fourth']);
  });

  it('keeps delivering to the other listeners when one fails', () => {
    const hub = new DeepLinkHub();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: string[] = [];
    hub.on('reset', () => {
      throw new Error('boom');
    });
    hub.on('reset', (l) => seen.push(l.token));
    hub.receive('jabberden://reset/t');
    expect(seen).toEqual(['t']);
    expect(error).toHaveBeenCalledWith('deep link: a listener failed', expect.any(Error));
    error.mockRestore();
  });
});

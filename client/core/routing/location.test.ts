import { describe, expect, it } from 'vitest';
import {
  currentPath,
  serviceLinkOf,
  adoptServiceLink,
  matchPath,
  matchRoutes,
  navigate,
  pathFromHash,
  subscribeLocation,
} from './location.ts';

const signedIn = [{ path: '/c/:id' }, { path: '/' }];
const signedOut = [
  { path: '/' },
  { path: '/register' },
  { path: '/register/:code' },
  { path: '/reset' },
  { path: '/reset/:token' },
];

describe('matching', () => {
  it.each([
    ['/c/abc', signedIn, '/c/:id', { id: 'abc' }],
    ['/c/a%2Fb', signedIn, '/c/:id', { id: 'a/b' }],
    ['/', signedIn, '/', {}],
    ['/c', signedIn, null, null],
    ['/c/abc/extra', signedIn, null, null],
    ['/c/%E0%A4%A', signedIn, null, null],
    ['/register', signedOut, '/register', {}],
    ['/register/', signedOut, '/register', {}],
    ['/register/x%20y', signedOut, '/register/:code', { code: 'x y' }],
    ['/reset/t', signedOut, '/reset/:token', { token: 't' }],
    ['/elders', signedOut, null, null],
  ])('%s', (path, routes, pattern, params) => {
    const found = matchRoutes(routes, path);
    expect(found?.route.path ?? null).toBe(pattern);
    expect(found?.params ?? null).toEqual(params);
  });

  it('takes the first match', () => {
    const routes = [
      { path: '/c/:id', n: 1 },
      { path: '/c/new', n: 2 },
    ];
    expect(matchRoutes(routes, '/c/new')?.route.n).toBe(1);
    expect(matchPath('/c/new', '/c/new')).toEqual({});
  });

  it.each([
    ['', '/'],
    ['#', '/'],
    ['#/', '/'],
    ['#/c/1', '/c/1'],
    ['#c/1', '/c/1'],
  ])('fragment %j is path %j', (hash, path) => {
    expect(pathFromHash(hash)).toBe(path);
  });
});

describe('navigating', () => {
  it('pushes or replaces a history entry and tells subscribers', () => {
    const seen: string[] = [];
    const off = subscribeLocation(() => seen.push(currentPath()));
    const before = history.length;
    navigate('/c/1');
    expect(history.length).toBe(before + 1);
    navigate('/c/2', { replace: true });
    expect(history.length).toBe(before + 1);
    expect(location.hash).toBe('#/c/2');
    off();
    navigate('/');
    expect(seen).toEqual(['/c/1', '/c/2']);
  });
});

describe('service links in a browser', () => {
  it.each([
    ['/uitnodiging/abc', '', { kind: 'invite', code: 'abc' }],
    ['/uitnodiging/a%20b', '', { kind: 'invite', code: 'a b' }],
    ['/uitnodiging/', '', { kind: 'screen', fragment: '#/register' }],
    ['/herstel', '#tok_1', { kind: 'reset', token: 'tok_1' }],
    ['/herstel', '#a%2Fb', { kind: 'reset', token: 'a/b' }],
    ['/herstel', '', { kind: 'screen', fragment: '#/reset' }],
    ['/herstel', '#/reset', { kind: 'screen', fragment: '#/reset' }],
    ['/', '#/c/1', null],
    ['/uitnodiging/a/b', '', null],
    ['/elders', '', null],
  ])('%s%s', (pathname, hash, link) => {
    expect(serviceLinkOf(pathname, hash)).toEqual(link);
  });

  it('hands an invite over and leaves the page root in the address bar', () => {
    history.replaceState(null, '', '/uitnodiging/welkom');
    const delivered: unknown[] = [];
    adoptServiceLink((link) => delivered.push(link));
    expect(delivered).toEqual([{ kind: 'invite', code: 'welkom' }]);
    expect(location.pathname + location.hash).toBe('/#/');
  });

  it('opens the empty reset screen without handing anything over', () => {
    history.replaceState(null, '', '/herstel');
    const delivered: unknown[] = [];
    adoptServiceLink((link) => delivered.push(link));
    expect(delivered).toEqual([]);
    expect(location.pathname + location.hash).toBe('/#/reset');
  });
});

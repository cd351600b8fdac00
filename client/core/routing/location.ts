// The location lives in the fragment: "#/" and a path. Navigating pushes (or
// replaces) a history entry and tells every subscriber.

export type Params = Record<string, string>;

export interface RouteMatch<T> {
  route: T;
  params: Params;
}

/** The path held by a fragment: "#/c/1" is "/c/1"; no fragment is "/". */
export function pathFromHash(hash: string): string {
  const body = hash.startsWith('#') ? hash.slice(1) : hash;
  if (body === '') return '/';
  return body.startsWith('/') ? body : `/${body}`;
}

const segments = (path: string) => path.split('/').filter((s) => s !== '');

/** Matches one pattern ("/c/:id"); a parameter takes exactly one segment, decoded. */
export function matchPath(pattern: string, path: string): Params | null {
  const want = segments(pattern);
  const have = segments(path.split('?')[0] ?? '');
  if (want.length !== have.length) return null;
  const params: Params = {};
  for (let i = 0; i < want.length; i++) {
    const w = want[i] as string;
    const h = have[i] as string;
    if (w.startsWith(':')) {
      try {
        params[w.slice(1)] = decodeURIComponent(h);
      } catch {
        return null; // a broken escape is no match
      }
    } else if (w !== h) {
      return null;
    }
  }
  return params;
}

/** First match wins. */
export function matchRoutes<T extends { path: string }>(
  routes: readonly T[],
  path: string,
): RouteMatch<T> | null {
  for (const route of routes) {
    const params = matchPath(route.path, path);
    if (params) return { route, params };
  }
  return null;
}

type Listener = () => void;
const listeners = new Set<Listener>();
let watching = false;

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function subscribeLocation(listener: Listener): () => void {
  if (!watching) {
    watching = true;
    window.addEventListener('hashchange', notify);
    window.addEventListener('popstate', notify);
  }
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const currentPath = (): string => pathFromHash(window.location.hash);

export function navigate(path: string, options: { replace?: boolean } = {}): void {
  if (currentPath() === path && !options.replace) return;
  const url = `${window.location.pathname}${window.location.search}#${path}`;
  if (options.replace) window.history.replaceState(window.history.state, '', url);
  else window.history.pushState(null, '', url);
  notify();
}

/** `/register/{code}` and `/reset/{token}`, with the value URI-encoded. */
export const registerPath = (code: string) => `/register/${encodeURIComponent(code)}`;
export const resetPath = (token: string) => `/reset/${encodeURIComponent(token)}`;
export const channelPath = (id: string) => `/c/${encodeURIComponent(id)}`;

function decodeOr(value: string): string {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

/** What one of the service's own links, opened in a browser, stands for. */
type ServiceLink =
  | { kind: 'invite'; code: string }
  | { kind: 'reset'; token: string }
  | { kind: 'screen'; fragment: string };

/**
 * The service's own links: `/uitnodiging/{code}` and `/herstel#{token}`. A link
 * with a code or token is an invite or reset link, handled like a deep link
 * (so a signed-in member gets the toast or the reset dialog); without one it
 * only opens the registration or reset screen. Null for any other address.
 */
export function serviceLinkOf(pathname: string, hash: string): ServiceLink | null {
  const parts = segments(pathname);
  if (parts[0] === 'uitnodiging' && parts.length <= 2) {
    return parts[1]
      ? { kind: 'invite', code: decodeOr(parts[1]) }
      : { kind: 'screen', fragment: '#/register' };
  }
  if (parts[0] === 'herstel' && parts.length === 1) {
    const token = hash.replace(/^#/, '');
    return token && !token.startsWith('/')
      ? { kind: 'reset', token: decodeOr(token) }
      : { kind: 'screen', fragment: '#/reset' };
  }
  return null;
}

/**
 * Rewrites a service link in the address bar to the page root and hands an
 * invite or reset to `deliver`, which holds it until the session is known.
 */
export function adoptServiceLink(
  deliver: (link: { kind: 'invite'; code: string } | { kind: 'reset'; token: string }) => void,
  win: Pick<Window, 'location' | 'history'> = window,
): void {
  const link = serviceLinkOf(win.location.pathname, win.location.hash);
  if (!link) return;
  if (link.kind === 'screen') {
    win.history.replaceState(null, '', `/${link.fragment}`);
    return;
  }
  win.history.replaceState(null, '', '/#/');
  deliver(link);
}

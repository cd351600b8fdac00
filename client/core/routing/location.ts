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
export function matchRoutes<T extends { path: string }>(routes: readonly T[], path: string): RouteMatch<T> | null {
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

/**
 * The service's own links, opened in a browser: `/uitnodiging/{code}` and
 * `/herstel#{token}`. Gives the fragment location they stand for, or null.
 */
export function fragmentForServiceLink(pathname: string, hash: string): string | null {
  const parts = segments(pathname);
  if (parts[0] === 'uitnodiging' && parts.length <= 2) {
    return parts[1] ? `#${registerPath(decodeOr(parts[1]))}` : '#/register';
  }
  if (parts[0] === 'herstel' && parts.length === 1) {
    const token = hash.replace(/^#/, '');
    return token && !token.startsWith('/') ? `#${resetPath(decodeOr(token))}` : '#/reset';
  }
  return null;
}

/** Rewrites a service link in the address bar to the page root with its fragment. */
export function adoptServiceLink(win: Pick<Window, 'location' | 'history'> = window): void {
  const fragment = fragmentForServiceLink(win.location.pathname, win.location.hash);
  if (fragment) win.history.replaceState(null, '', `/${fragment}`);
}

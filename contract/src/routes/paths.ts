// Concrete paths from a route's `:name` segments, and the route a request path is for.
import type { RouteDef } from './define.ts';
import { routeNames, routes, type RouteName } from './table.ts';
import type { RouteParams } from './types.ts';

/** Names of the `:name` segments of a path, in order. */
export function pathParamNames(path: string): string[] {
  return path
    .split('/')
    .filter((s) => s.startsWith(':'))
    .map((s) => s.slice(1));
}

/**
 * The concrete path with every `:name` segment replaced by its URI-encoded value; null
 * when a parameter is missing or empty, so such a call is never sent.
 */
export function buildPath(
  path: string,
  params: Readonly<Record<string, unknown>> | undefined,
): string | null {
  const out: string[] = [];
  for (const seg of path.split('/')) {
    if (!seg.startsWith(':')) {
      out.push(seg);
      continue;
    }
    const v = params?.[seg.slice(1)];
    if ((typeof v !== 'string' && typeof v !== 'number') || v === '') return null;
    out.push(encodeURIComponent(String(v)));
  }
  return out.join('/');
}

/** The concrete path of a route; null when a path parameter is missing. */
export function routePath<N extends RouteName>(name: N, params?: RouteParams<N>): string | null {
  return buildPath(routes[name].path, params as Record<string, unknown> | undefined);
}

/**
 * The decoded path parameters when `pathname` fits `path`, else null. Segments that do
 * not decode do not fit.
 */
export function matchPath(path: string, pathname: string): Record<string, string> | null {
  const want = path.split('/');
  const got = pathname.split('/');
  if (want.length !== got.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < want.length; i++) {
    const w = want[i]!;
    const g = got[i]!;
    if (w.startsWith(':')) {
      if (g === '') return null;
      try {
        params[w.slice(1)] = decodeURIComponent(g);
      } catch {
        return null;
      }
    } else if (w !== g) {
      return null;
    }
  }
  return params;
}

/** The route a request is for: literal segments win over parameters (`/channels/order`). */
export function findRoute(
  method: string,
  pathname: string,
): { name: RouteName; params: Record<string, string> } | null {
  let best: { name: RouteName; params: Record<string, string>; literal: number } | null = null;
  for (const name of routeNames) {
    const d: RouteDef = routes[name];
    if (d.method !== method) continue;
    const params = matchPath(d.path, pathname);
    if (params === null) continue;
    const literal = d.path.split('/').filter((s) => !s.startsWith(':')).length;
    if (best === null || literal > best.literal) best = { name, params, literal };
  }
  return best && { name: best.name, params: best.params };
}

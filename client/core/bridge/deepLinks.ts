import { invitePattern } from '@jabberden/contract';
import { log } from '../log.ts';
import type { Unsubscribe } from './shortcuts.ts';

type DeepLink =
  | { kind: 'open' }
  | { kind: 'invite'; code: string }
  | { kind: 'reset'; token: string }
  | { kind: 'spotify'; state: string; result: { code: string } | { error: string } };

type DeepLinkKind = DeepLink['kind'];
type LinkOf<K extends DeepLinkKind> = Extract<DeepLink, { kind: K }>;

const STATE = /^[A-Za-z0-9_-]{16,128}$/;
const CODE = /^[A-Za-z0-9._~-]{1,1024}$/;
const ERROR = /^[a-z_]{1,64}$/;
const RESET = /^[A-Za-z0-9_-]{1,128}$/;
const SCHEME = /^(?:jabberden|pellow):\/\//i;

/** Parses a `jabberden:` (or former `pellow:`) link; null for anything that breaks a rule. */
export function parseDeepLink(raw: string): DeepLink | null {
  if (raw.length > 2048) return null;
  const scheme = SCHEME.exec(raw);
  if (!scheme) return null;
  const rest = raw.slice(scheme[0].length);
  const authority = rest.split(/[/?#]/, 1)[0] ?? '';
  if (authority.includes('@') || authority.includes(':') || raw.includes('#')) return null;
  // Read as a web address: engines disagree on the host of an address whose scheme is not a
  // web one (the desktop window's engine keeps it in the path).
  let url: URL;
  try {
    url = new URL(`http://${rest}`);
  } catch {
    return null;
  }
  const joined = (url.host + url.pathname).replace(/\/$/, '');
  const parts = joined.split('/');
  if (parts.length > 2 || parts.some((p) => p === '')) return null;
  const hasQuery = url.search !== '' || raw.includes('?');
  const [first, second] = parts;

  if (first === 'oauth' && second === 'spotify') {
    const keys = [...url.searchParams.keys()].sort();
    const state = url.searchParams.get('state') ?? '';
    if (!STATE.test(state)) return null;
    if (keys.join(',') === 'code,state') {
      const code = url.searchParams.get('code') ?? '';
      return CODE.test(code) ? { kind: 'spotify', state, result: { code } } : null;
    }
    if (keys.join(',') === 'error,state') {
      const error = url.searchParams.get('error') ?? '';
      return ERROR.test(error) ? { kind: 'spotify', state, result: { error } } : null;
    }
    return null;
  }
  if (hasQuery) return null;
  if (first === 'open' && second === undefined) return { kind: 'open' };
  if (first === 'invite' && second !== undefined && invitePattern.test(second))
    return { kind: 'invite', code: second };
  if (first === 'reset' && second !== undefined && RESET.test(second))
    return { kind: 'reset', token: second };
  return null;
}

type Listener = (link: DeepLink) => void;

/**
 * Hands parsed links to their listeners. Invites and reset links that arrive
 * before anyone listens are held (the newest of each kind) until someone does.
 */
export class DeepLinkHub {
  private readonly listeners = new Map<DeepLinkKind, Set<Listener>>();
  private readonly pending = new Map<'invite' | 'reset', DeepLink>();

  receive(raw: string): void {
    const link = parseDeepLink(raw);
    if (link) this.deliver(link);
  }

  /** Hands over a link that is already parsed (the service's own links in a browser). */
  deliver(link: DeepLink): void {
    const set = this.listeners.get(link.kind);
    if (!set || set.size === 0) {
      if (link.kind === 'invite' || link.kind === 'reset') this.pending.set(link.kind, link);
      return;
    }
    for (const listener of [...set]) {
      try {
        listener(link);
      } catch (error) {
        log.error('deep link: a listener failed', error);
      }
    }
  }

  on<K extends DeepLinkKind>(kind: K, listener: (link: LinkOf<K>) => void): Unsubscribe {
    const entry: Listener = (link) => listener(link as LinkOf<K>);
    let set = this.listeners.get(kind);
    if (!set) this.listeners.set(kind, (set = new Set()));
    set.add(entry);
    if (kind === 'invite' || kind === 'reset') {
      const held = this.pending.get(kind);
      if (held) {
        this.pending.delete(kind);
        try {
          entry(held);
        } catch (error) {
          log.error('deep link: a listener failed', error);
        }
      }
    }
    return () => {
      set.delete(entry);
    };
  }
}

import { createStore, type StoreApi } from 'zustand/vanilla';
import { log } from '../log.ts';
import type { ApiPort, GatewayPort } from '../seams.ts';
import type { Secrets } from '../secrets/secrets.ts';
import {
  isOutdated,
  type ServiceMeta,
  type SessionGrant,
  type UserWithEmail,
} from '@jabberden/contract';

type Auth =
  | { phase: 'restoring' }
  | { phase: 'signedOut'; notice: string | null }
  | { phase: 'signedIn'; token: string; me: UserWithEmail | null };

export type Phase = Auth['phase'];
type SignOutReason = 'signedOut' | 'expired' | 'revoked';

const TOKEN_SECRET = 'session.token';
const LOGOUT_TIMEOUT_MS = 4000;

export const NOTICES = {
  keychain: 'Je sessie kon niet uit de sleutelhanger komen. Log even opnieuw in.',
  expired: 'Je sessie is verlopen. Log opnieuw in om verder te gaan.',
  revoked:
    'Deze sessie is beëindigd: vanaf een ander apparaat, door een nieuw wachtwoord of door een beheerder. Log opnieuw in.',
} as const;

const noticeFor: Record<SignOutReason, string | null> = {
  signedOut: null,
  expired: NOTICES.expired,
  revoked: NOTICES.revoked,
};

export interface SessionState {
  server: string;
  auth: Auth;
  meta: ServiceMeta | null;
  outdated: { minClientVersion: string | null } | null;

  restore(): Promise<void>;
  completeSignIn(grant: SessionGrant): Promise<void>;
  signOut(reason: SignOutReason): void;
  enterOutdated(minClientVersion: string | null): void;
  /** Stores meta (from `meta.get` or a ready snapshot) and checks the minimum version. */
  acceptMeta(meta: ServiceMeta): void;
  /** Merges new fields of the signed-in account (a `user.updated` about it). */
  mergeMe(fields: Partial<UserWithEmail>): void;
  /** Replaces the signed-in account (ready snapshot). */
  replaceMe(me: UserWithEmail): void;
}

export interface SessionDeps {
  serviceOrigin: () => string;
  clientVersion: string;
  secrets: Pick<Secrets, 'get' | 'set' | 'delete'>;
  api: () => Pick<ApiPort, 'logout'>;
  gateway: () => Pick<GatewayPort, 'start' | 'stop'>;
  /** Empties the core stores (not the UI store). */
  resetStores: () => void;
  clearQueryCache: () => void;
}

export type SessionStore = StoreApi<SessionState>;

export function createSessionStore(deps: SessionDeps): SessionStore {
  return createStore<SessionState>((set, get) => {
    // Secret calls may finish in any order: a new token is written only after
    // the delete of the old one has finished, so it cannot wipe the new one.
    let pendingDelete: Promise<unknown> = Promise.resolve();

    // The gateway runs exactly while signed in and not outdated.
    const startGateway = (token: string) => {
      if (get().outdated) return;
      deps.gateway().start({ serverUrl: get().server, token, clientVersion: deps.clientVersion });
    };

    return {
      server: deps.serviceOrigin(),
      auth: { phase: 'restoring' },
      meta: null,
      outdated: null,

      async restore() {
        set({ server: deps.serviceOrigin() });
        let token: string | null = null;
        let notice: string | null = null;
        try {
          token = await deps.secrets.get(TOKEN_SECRET);
        } catch (error) {
          log.error('could not read the session token', error);
          notice = NOTICES.keychain;
        }
        if (get().auth.phase !== 'restoring') return;
        if (token) {
          set({ auth: { phase: 'signedIn', token, me: null } });
          startGateway(token);
        } else {
          set({ auth: { phase: 'signedOut', notice } });
        }
      },

      async completeSignIn(grant) {
        set({ server: deps.serviceOrigin(), auth: { phase: 'signedIn', token: grant.token, me: grant.user } });
        startGateway(grant.token);
        try {
          await pendingDelete;
          await deps.secrets.set(TOKEN_SECRET, grant.token);
        } catch (error) {
          // The session then lasts until the page closes.
          log.error('could not store the session token', error);
        }
      },

      signOut(reason) {
        const auth = get().auth;
        if (auth.phase !== 'signedIn') return;
        if (reason === 'signedOut') {
          // Best effort: the local sign-out never waits for the service.
          try {
            deps.api().logout(auth.token, LOGOUT_TIMEOUT_MS).catch(() => {});
          } catch {
            // ignored as well
          }
        }
        deps.gateway().stop();
        set({ auth: { phase: 'signedOut', notice: noticeFor[reason] } });
        deps.resetStores();
        deps.clearQueryCache();
        pendingDelete = deps.secrets.delete(TOKEN_SECRET).catch(() => {});
      },

      enterOutdated(minClientVersion) {
        deps.gateway().stop();
        if (get().outdated) return;
        set({ outdated: { minClientVersion } });
      },

      acceptMeta(meta) {
        set({ meta });
        if (isOutdated(deps.clientVersion, meta.minClientVersion)) get().enterOutdated(meta.minClientVersion);
      },

      mergeMe(fields) {
        const auth = get().auth;
        if (auth.phase !== 'signedIn' || !auth.me) return;
        set({ auth: { ...auth, me: { ...auth.me, ...fields } } });
      },

      replaceMe(me) {
        const auth = get().auth;
        if (auth.phase !== 'signedIn') return;
        set({ auth: { ...auth, me } });
      },
    };
  });
}

/** The session token, only while signed in. */
export function tokenOf(state: Pick<SessionState, 'auth'>): string | null {
  return state.auth.phase === 'signedIn' ? state.auth.token : null;
}

/** The signed-in account, only while signed in and known. */
export function meOf(state: Pick<SessionState, 'auth'>): UserWithEmail | null {
  return state.auth.phase === 'signedIn' ? state.auth.me : null;
}

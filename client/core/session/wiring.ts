import { log } from '../log.ts';
import type { ApiPort, GatewayEventLike, GatewayPort, GatewayStatus } from '../seams.ts';
import type { CoreStoreHooks } from '../stores/registry.ts';
import type { ServiceMeta, UserWithEmail } from './records.ts';
import type { SessionStore } from './store.ts';
import { tokenOf } from './store.ts';
import { isOutdated } from './version.ts';

/** Start-up, step 2: the API client follows the session. */
export function configureApiFor(api: ApiPort, session: SessionStore): void {
  api.configure({
    baseUrl: () => session.getState().server,
    token: () => tokenOf(session.getState()),
    onUnauthorized: () => session.getState().signOut('expired'),
    onOutdated: () => session.getState().enterOutdated(session.getState().meta?.minClientVersion ?? null),
  });
}

export interface GatewayLinkDeps {
  session: SessionStore;
  clientVersion: string;
  stores: () => readonly CoreStoreHooks[];
  setStatus: (status: GatewayStatus) => void;
  /** Marks every cached query stale (refetching those in use). */
  invalidateQueries: () => void;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;

function guarded(name: string, run: () => void): void {
  try {
    run();
  } catch (error) {
    log.error(`${name} store failed on a gateway update`, error);
  }
}

/** Start-up, step 3: ready snapshots, events and status changes reach the session and stores. */
export function linkGateway(gateway: GatewayPort, deps: GatewayLinkDeps): () => void {
  const { session } = deps;

  const onReady = (snapshot: unknown) => {
    if (!isRecord(snapshot) || !isRecord(snapshot.meta) || !isRecord(snapshot.me)) return;
    const meta = snapshot.meta as unknown as ServiceMeta;
    if (isOutdated(deps.clientVersion, meta.minClientVersion)) {
      session.getState().enterOutdated(meta.minClientVersion);
      return;
    }
    if (session.getState().auth.phase === 'signedIn') {
      session.getState().replaceMe(snapshot.me as unknown as UserWithEmail);
      session.setState({ meta });
    }
    for (const store of deps.stores()) if (store.applyReady) guarded(store.name, () => store.applyReady?.(snapshot));
    deps.invalidateQueries();
  };

  const onEvent = (event: GatewayEventLike) => {
    if (event.type === 'user.updated' && isRecord(event.user)) {
      const state = session.getState();
      const me = state.auth.phase === 'signedIn' ? state.auth.me : null;
      if (me && event.user.id === me.id) state.mergeMe(event.user as Partial<UserWithEmail>);
    }
    for (const store of deps.stores()) if (store.applyEvent) guarded(store.name, () => store.applyEvent?.(event));
  };

  const onStatus = (status: GatewayStatus) => {
    deps.setStatus(status);
    if (status.state !== 'closed') return;
    const state = session.getState();
    if (status.reason === 'outdated') state.enterOutdated(state.meta?.minClientVersion ?? null);
    else state.signOut(status.reason === 'revoked' ? 'revoked' : 'expired');
  };

  const offs = [gateway.onReady(onReady), gateway.onAny(onEvent), gateway.onStatus(onStatus)];
  return () => offs.forEach((off) => off());
}

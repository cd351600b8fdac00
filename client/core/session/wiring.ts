import { isOutdated, type GatewayEvent, type ReadySnapshot } from '@jabberden/contract';
import { log } from '../log.ts';
import type { ApiPort, GatewayPort, GatewayStatus } from '../seams.ts';
import type { CoreStoreHooks } from '../stores/registry.ts';
import type { SessionStore } from './store.ts';
import { meOf, tokenOf } from './store.ts';

/** The API client follows the session: its origin, its token, and what a refusal ends. */
export function configureApiFor(api: ApiPort, session: SessionStore): void {
  api.configure({
    baseUrl: () => session.getState().server,
    token: () => tokenOf(session.getState()),
    // Only the session whose token was refused ends: an answer to a call made with an
    // older token (before a sign-out and a new sign-in) must not end the new session.
    onUnauthorized: (sentToken) => {
      if (tokenOf(session.getState()) === sentToken) session.getState().signOut('expired');
    },
    onOutdated: () =>
      session.getState().enterOutdated(session.getState().meta?.minClientVersion ?? null),
  });
}

interface GatewayLinkDeps {
  session: SessionStore;
  clientVersion: string;
  stores: () => readonly CoreStoreHooks[];
  setStatus: (status: GatewayStatus) => void;
  /** Whether the member is reading that channel now (newest messages on screen, window in front). */
  isReading: (channelId: string) => boolean;
  /** Marks every cached query stale (refetching those in use). */
  invalidateQueries: () => void;
}

function guarded(name: string, run: () => void): void {
  try {
    run();
  } catch (error) {
    log.error(`${name} store failed on a gateway update`, error);
  }
}

/** Ready snapshots, events and status changes of the gateway reach the session and the stores. */
export function linkGateway(gateway: GatewayPort, deps: GatewayLinkDeps): () => void {
  const { session } = deps;

  const onReady = (snapshot: ReadySnapshot) => {
    const { meta } = snapshot;
    if (isOutdated(deps.clientVersion, meta.minClientVersion)) {
      session.getState().enterOutdated(meta.minClientVersion);
      return;
    }
    if (session.getState().auth.phase === 'signedIn') {
      session.getState().replaceMe(snapshot.me);
      session.setState({ meta });
    }
    for (const store of deps.stores())
      if (store.applyReady) guarded(store.name, () => store.applyReady?.(snapshot));
    deps.invalidateQueries();
  };

  const onEvent = (event: GatewayEvent) => {
    if (event.type === 'user.updated') {
      const state = session.getState();
      const me = state.auth.phase === 'signedIn' ? state.auth.me : null;
      if (me && event.user.id === me.id) state.mergeMe(event.user);
    }
    const me = meOf(session.getState());
    const context = { meId: me ? me.id : null, isReading: deps.isReading };
    for (const store of deps.stores())
      if (store.applyEvent) guarded(store.name, () => store.applyEvent?.(event, context));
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

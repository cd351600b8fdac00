import type { GatewayEvent, User } from '@jabberden/contract';
import { gateway, type GatewayPort } from '../seams.ts';
import { sessionStore } from '../session/index.ts';
import { coreStores, NO_CONTEXT, type CoreStoreHooks } from '../stores/registry.ts';

export interface UserChangeDeps {
  gateway: () => Pick<GatewayPort, 'onAny'>;
  /** Applies a user record as a `user.updated` event would. */
  apply: (user: User) => void;
}

/** Strips the own-view fields: what travels in `user.updated` is the public User. */
function publicUser(user: User & { email?: string }): User {
  const { email: _email, ...rest } = user;
  return rest;
}

function applyAsEvent(user: User, stores: readonly CoreStoreHooks[] = coreStores()): void {
  const event: GatewayEvent = { type: 'user.updated', user };
  const state = sessionStore.getState();
  const me = state.auth.phase === 'signedIn' ? state.auth.me : null;
  if (me && me.id === user.id) state.mergeMe(user);
  for (const store of stores) store.applyEvent?.(event, NO_CONTEXT);
}

const pageDeps: UserChangeDeps = { gateway, apply: (user) => applyAsEvent(user) };

/**
 * Runs a route call that changes an account. The gateway normally tells every
 * client, this one included; when its `user.updated` has not arrived by the time
 * the call returns, the returned record is applied here as if it had.
 */
export async function changeUser<U extends User>(
  userId: string,
  call: () => Promise<U>,
  deps: UserChangeDeps = pageDeps,
): Promise<U> {
  let seen = false;
  const off = deps.gateway().onAny((event) => {
    if (event.type === 'user.updated' && event.user.id === userId) seen = true;
  });
  try {
    const updated = await call();
    if (!seen) deps.apply(publicUser(updated));
    return updated;
  } finally {
    off();
  }
}

import type { Presence } from '@jabberden/contract';
import { useMemo } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { serverNow } from '../gateway/index.ts';
import { connectionStore, type ConnectionState } from '../stores/connection.ts';
import { usersStore } from '../stores/users.ts';

const ready = (s: ConnectionState) => s.status.state === 'ready';

// When the gateway stopped being ready after a sync (service time), or null while it is ready.
const outage = createStore<{ since: number | null }>(() => ({
  since:
    ready(connectionStore.getState()) || !connectionStore.getState().synced ? null : serverNow(),
}));
connectionStore.subscribe((now, before) => {
  if (ready(now)) outage.setState({ since: null });
  else if (ready(before)) outage.setState({ since: serverNow() });
});

/** The users store's presence, without what an outage has made stale (see `knownPresence`). */
export function useKnownPresence(): Record<string, Presence> {
  const presence = useStore(usersStore, (s) => s.presence);
  const since = useStore(outage, (s) => s.since);
  return useMemo(() => knownPresence(presence, since), [presence, since]);
}

/**
 * Presence as far as this client knows it. During an outage (since `outageSince`, service
 * time) what it holds is from before: nobody shows as online, and whoever was is taken as
 * last seen when the connection dropped. The next ready snapshot brings the real state.
 */
export function knownPresence(
  presence: Record<string, Presence>,
  outageSince: number | null,
): Record<string, Presence> {
  if (outageSince === null) return presence;
  const known: Record<string, Presence> = {};
  for (const [id, p] of Object.entries(presence))
    known[id] = p.online ? { ...p, online: false, lastSeenAt: outageSince } : p;
  return known;
}

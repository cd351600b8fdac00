import type { SessionInfo } from '@jabberden/contract';
import { ApiError } from '../api/index.ts';
import { relativeAgo, shortDate } from '../ui/time.ts';

export function deviceKind(device: string | null): 'phone' | 'computer' {
  return device && /iPhone|iPad|Android/.test(device) ? 'phone' : 'computer';
}

export function deviceLabel(device: string | null): string {
  return device?.trim() || 'Onbekend apparaat';
}

export function sessionLine(session: SessionInfo, now: number): string {
  const active = session.current ? 'Nu actief' : `Actief ${relativeAgo(session.lastSeenAt, now)}`;
  return `${active} · ingelogd op ${shortDate(session.createdAt, now)}`;
}

/** Current session first, then the most recently active. */
export function orderSessions(sessions: readonly SessionInfo[]): SessionInfo[] {
  return [...sessions].sort(
    (a, b) => Number(b.current) - Number(a.current) || b.lastSeenAt - a.lastSeenAt,
  );
}

/**
 * Ends sessions all at once. A session the service no longer knows is gone
 * already, which is what was asked: it counts as ended.
 */
export async function revokeAll(
  ids: readonly string[],
  revoke: (id: string) => Promise<unknown>,
): Promise<{ failed: string[] }> {
  const outcomes = await Promise.allSettled(ids.map((id) => revoke(id)));
  const failed = ids.filter((_, i) => {
    const o = outcomes[i]!;
    return (
      o.status === 'rejected' && !(o.reason instanceof ApiError && o.reason.code === 'not_found')
    );
  });
  return { failed };
}

export function revokeOthersDescription(n: number): string {
  return n === 1
    ? 'Je wordt uitgelogd op je andere apparaat. Hier blijf je ingelogd.'
    : `Je wordt uitgelogd op je ${n} andere apparaten. Hier blijf je ingelogd.`;
}

export function revokeOthersFailure(n: number): string {
  return n === 1
    ? 'Op één apparaat lukte het niet. Probeer het nog eens.'
    : `Op ${n} apparaten lukte het niet. Probeer het nog eens.`;
}

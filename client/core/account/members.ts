import {
  permissionsFor,
  roleNames,
  type Actor,
  type Presence,
  type Role,
  type User,
} from '@jabberden/contract';
import { relativeAgo } from './format.ts';

const ROLE_ORDER: Record<Role, number> = { owner: 0, admin: 1, member: 2 };
const byName = new Intl.Collator('nl', { sensitivity: 'base' });

/** Owners, then admins, then members; within a role by display name (case and accents ignored). */
export function sortByRole<U extends Pick<User, 'role' | 'displayName'>>(users: readonly U[]): U[] {
  return [...users].sort(
    (a, b) =>
      ROLE_ORDER[a.role] - ROLE_ORDER[b.role] || byName.compare(a.displayName, b.displayName),
  );
}

export function splitAccounts<U extends Pick<User, 'role' | 'displayName' | 'disabled'>>(
  users: readonly U[],
) {
  return {
    enabled: sortByRole(users.filter((u) => !u.disabled)),
    disabled: [...users.filter((u) => u.disabled)].sort((a, b) =>
      byName.compare(a.displayName, b.displayName),
    ),
  };
}

export type MemberAction = 'resetLink' | 'demote' | 'promote' | 'disable';

/** What the actor may do with the target, in menu order; empty means no menu at all. */
export function memberActions(
  actor: Actor | null,
  target: Pick<User, 'id' | 'role'>,
): MemberAction[] {
  const may = permissionsFor(actor);
  const manage = may.manageAccount(target);
  const role = may.setRole(target);
  const out: MemberAction[] = [];
  if (manage) out.push('resetLink');
  if (role && target.role === 'admin') out.push('demote');
  if (role && target.role === 'member') out.push('promote');
  if (manage) out.push('disable');
  return out;
}

export const ACTION_LABELS: Record<MemberAction, string> = {
  resetLink: 'Herstellink maken',
  demote: 'Geen beheerder meer',
  promote: 'Beheerder maken',
  disable: 'Account uitzetten',
};

/** Where the member actions are offered: group management, or the members panel. */
export type ActionsPlace = 'herd' | 'panel';

export function disableDescription(name: string, role: Role, place: ActionsPlace): string {
  if (place === 'panel') {
    return `${name} wordt meteen overal uitgelogd en uit spraak gehaald, en komt er niet meer in. Berichten blijven staan.`;
  }
  return (
    `${name} wordt meteen overal uitgelogd, uit spraak gehaald en kan niet meer inloggen.` +
    (role === 'admin' ? ' Beheerder is het account daarna ook niet meer.' : '') +
    ' Berichten blijven staan. In de ledenlijst staat het account dan niet meer; hier, onder Groepsbeheer, zet je het weer aan.'
  );
}

export function resetLinkValidity(until: string, place: ActionsPlace): string {
  return place === 'panel'
    ? `Werkt één keer, tot ${until}. Daarna maak je gewoon een nieuwe.`
    : `Werkt één keer, tot ${until}. Een nieuwe link maakt deze ongeldig.`;
}

export function roleName(role: Role): string {
  return roleNames[role];
}

/** "Online", "Nog niet gezien" or "Gezien {relative time}". */
export function seenText(
  presence: Pick<Presence, 'online' | 'lastSeenAt'> | undefined,
  now: number,
): string {
  if (presence?.online) return 'Online';
  if (!presence || presence.lastSeenAt === null) return 'Nog niet gezien';
  return `Gezien ${relativeAgo(presence.lastSeenAt, now)}`;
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

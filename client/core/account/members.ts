import { roleNames, type Presence, type Role, type User } from '@jabberden/contract';
import { relativeAgo } from '../ui/time.ts';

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

import { roleNames, type Presence, type User } from '@jabberden/contract';
import { relativeAgo } from '../ui/time.ts';
import { memberList } from '../stores/users.ts';

// What the members panel shows, as plain functions of the stores.

export interface MemberSection {
  title: 'Online' | 'Offline';
  members: User[];
}

type MembersView =
  { state: 'loading' } | { state: 'empty' } | { state: 'list'; sections: MemberSection[] };

/**
 * The member list split by presence, each part in member-list order; a part
 * with nobody in it is left out. Before the first sync, with nobody known, it is still loading.
 */
export function membersView(
  users: Record<string, User>,
  presence: Record<string, Presence>,
  synced: boolean,
): MembersView {
  const list = memberList(users);
  if (list.length === 0)
    return synced || Object.keys(users).length > 0 ? { state: 'empty' } : { state: 'loading' };
  const online = list.filter((u) => presence[u.id]?.online === true);
  const offline = list.filter((u) => presence[u.id]?.online !== true);
  const sections: MemberSection[] = [];
  if (online.length > 0) sections.push({ title: 'Online', members: online });
  if (offline.length > 0) sections.push({ title: 'Offline', members: offline });
  return { state: 'list', sections };
}

export function sectionHeading({ title, members }: MemberSection): { text: string; label: string } {
  return { text: `${title} · ${members.length}`, label: `${title}: ${members.length}` };
}

/** The badge after the name: only owners and admins carry one. */
export function roleBadge(user: Pick<User, 'role'>): string | null {
  return user.role === 'member' ? null : roleNames[user.role];
}

type MemberLine =
  | { kind: 'voice'; text: string }
  | { kind: 'handle'; text: string }
  | { kind: 'seen'; text: string };

/**
 * The line under a member's name: the voice room they sit in (even while
 * offline), else the user name when online or never seen, else when they were last seen.
 */
export function memberLine(
  user: Pick<User, 'username'>,
  presence: Pick<Presence, 'online' | 'lastSeenAt'> | undefined,
  voiceChannelName: string | null,
  now: number,
): MemberLine {
  if (voiceChannelName !== null) return { kind: 'voice', text: `In #${voiceChannelName}` };
  if (!presence || presence.online || presence.lastSeenAt === null)
    return { kind: 'handle', text: `@${user.username}` };
  return { kind: 'seen', text: `Gezien ${relativeAgo(presence.lastSeenAt, now)}` };
}

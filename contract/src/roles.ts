import { z } from 'zod';

const roles = ['owner', 'admin', 'member'] as const;
export type Role = (typeof roles)[number];
export const RoleSchema = z.enum(roles);

export const roleNames: Record<Role, string> = {
  owner: 'Eigenaar',
  admin: 'Beheerder',
  member: 'Lid',
};

/** Owner or admin. */
export function isStaff(role: Role | null | undefined): boolean {
  return role === 'owner' || role === 'admin';
}

/** Who acts: the signed-in account's id and role. */
export interface Actor {
  id: string;
  role: Role;
}

interface AccountTarget {
  id: string;
  role: Role;
}

type Creator = { createdBy: string | null };
type Authored = { authorId: string | null };

// A null creator or author never matches anyone.
const owns = (actor: Actor, id: string | null) => id !== null && id === actor.id;

/** The permission rules, as tests of an actor (null while nobody is signed in) and a target. */
export const permissionRules = {
  manageInvites: (actor: Actor | null) => actor !== null && isStaff(actor.role),
  manageAccount: (actor: Actor | null, target: AccountTarget) => {
    if (actor === null || target.id === actor.id || target.role === 'owner') return false;
    return actor.role === 'owner' || (actor.role === 'admin' && target.role === 'member');
  },
  setRole: (actor: Actor | null, target: AccountTarget) =>
    actor !== null && actor.role === 'owner' && target.role !== 'owner',
  manageChannel: (actor: Actor | null, channel: Creator) =>
    actor !== null && (isStaff(actor.role) || owns(actor, channel.createdBy)),
  deleteChannel: (actor: Actor | null) => actor !== null && isStaff(actor.role),
  reorderChannels: (actor: Actor | null) => actor !== null && isStaff(actor.role),
  editMessage: (actor: Actor | null, message: Authored) =>
    actor !== null && owns(actor, message.authorId),
  deleteMessage: (actor: Actor | null, message: Authored) =>
    actor !== null && (isStaff(actor.role) || owns(actor, message.authorId)),
  manageSoundboard: (actor: Actor | null, soundboard: Creator) =>
    actor !== null && (isStaff(actor.role) || owns(actor, soundboard.createdBy)),
  manageSound: (actor: Actor | null, sound: Creator) =>
    actor !== null && (isStaff(actor.role) || owns(actor, sound.createdBy)),
  managePlaylist: (actor: Actor | null, playlist: Creator) =>
    actor !== null && (isStaff(actor.role) || owns(actor, playlist.createdBy)),
} as const;

type PermissionName = keyof typeof permissionRules;

type Bound<F> = F extends (actor: Actor | null, ...rest: infer R) => boolean
  ? (...rest: R) => boolean
  : never;

type Permissions = { [K in PermissionName]: Bound<(typeof permissionRules)[K]> };

/** The permission tests bound to one actor; every test is false when `actor` is null. */
export function permissionsFor(actor: Actor | null): Permissions {
  const out = {} as Record<string, (...args: never[]) => boolean>;
  for (const [name, rule] of Object.entries(permissionRules)) {
    out[name] = (...args: never[]) =>
      (rule as (a: Actor | null, ...r: never[]) => boolean)(actor, ...args);
  }
  return out as unknown as Permissions;
}

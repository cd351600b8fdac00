import type { User } from '@jabberden/contract';

// How members are named wherever they show: chat lines, reactions, soundboard pads.

export const FORMER_MEMBER = 'Voormalig lid';

/** Two names joined with " en ", more with commas and " en " before the last. */
export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} en ${names[names.length - 1]}`;
}

/** A member's display name; somebody unknown or no longer a member is a former member. */
export function displayNameOf(users: Readonly<Record<string, User>>, userId: string): string {
  const user = Object.hasOwn(users, userId) ? users[userId] : undefined;
  return user && !user.disabled ? user.displayName : FORMER_MEMBER;
}

import type { Invite, User } from '@jabberden/contract';
import { relativeAhead, TIME } from '../ui/time.ts';

/** An invite someone can still use: not revoked, not expired, uses left. */
function isOpen(invite: Invite, now: number): boolean {
  if (invite.revoked) return false;
  if (invite.expiresAt !== null && invite.expiresAt <= now) return false;
  return invite.maxUses === null || invite.uses < invite.maxUses;
}

/** The open invites, newest first. */
export function openInvites(invites: readonly Invite[], now: number): Invite[] {
  return invites.filter((i) => isOpen(i, now)).sort((a, b) => b.createdAt - a.createdAt);
}

export function usesText(invite: Pick<Invite, 'maxUses' | 'uses'>): string {
  const max = invite.maxUses;
  if (max === null) return 'Onbeperkt vaak';
  if (max === 1) return 'Eén keer';
  const left = Math.max(0, max - invite.uses);
  return left === 1 ? `Nog één van de ${max} keer` : `Nog ${left} van de ${max} keer`;
}

export function expiryText(invite: Pick<Invite, 'expiresAt'>, now: number): string {
  if (invite.expiresAt === null) return 'verloopt nooit';
  const left = invite.expiresAt - now;
  if (left < TIME.HOUR) return 'verloopt binnen een uur';
  if (left < 48 * TIME.HOUR)
    return `verloopt ${relativeAhead(Math.floor(left / TIME.HOUR), 'hour')}`;
  return `verloopt ${relativeAhead(Math.floor(left / TIME.DAY), 'day')}`;
}

export function creatorText(
  invite: Pick<Invite, 'createdBy'>,
  users: ReadonlyMap<string, Pick<User, 'displayName'>>,
): string {
  if (invite.createdBy === null) return 'de server';
  return users.get(invite.createdBy)?.displayName ?? 'iemand';
}

/** The link as shown: without its scheme. */
export function linkText(url: string): string {
  return url.replace(/^https?:\/\//i, '');
}

export function inviteLine(
  invite: Invite,
  now: number,
  users: ReadonlyMap<string, Pick<User, 'displayName'>>,
): string {
  return `${usesText(invite)} · ${expiryText(invite, now)} · van ${creatorText(invite, users)}`;
}

export const USE_OPTIONS = [
  { label: 'Eén keer', value: 1 },
  { label: '5 keer', value: 5 },
  { label: '10 keer', value: 10 },
  { label: 'Onbeperkt', value: null },
] as const;

export const VALIDITY_OPTIONS = [
  { label: 'Een dag', value: 24 },
  { label: 'Een week', value: 168 },
  { label: '30 dagen', value: 720 },
  { label: '90 dagen', value: 2160 },
] as const;

export const DEFAULT_USES = 1;
export const DEFAULT_VALIDITY_HOURS = 168;

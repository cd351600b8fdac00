import type { InviteRow } from './types.ts';

/** An invite can be used while it is not revoked, not expired and has uses left. */
export function inviteUsable(invite: InviteRow, now: number): boolean {
  if (invite.revoked) return false;
  if (invite.expiresAt !== null && invite.expiresAt <= now) return false;
  if (invite.maxUses !== null && invite.uses >= invite.maxUses) return false;
  return true;
}

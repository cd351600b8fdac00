import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

// Admission to the mesh signalling socket: a short-lived token naming the
// member, the room and the join it belongs to, signed with the service's key.

export interface MeshGrantClaims {
  /** the member's user id */
  sub: string;
  /** the channel whose room it admits to */
  room: string;
  /** the join this grant belongs to; a later join of the same member makes it void */
  jti: string;
  /** expiry, milliseconds since the epoch */
  exp: number;
}

const VERSION = 'm1';

function mac(key: Buffer, body: string): Buffer {
  return createHmac('sha256', key).update(`${VERSION}.${body}`, 'utf8').digest();
}

export function signGrant(key: Buffer, claims: MeshGrantClaims): string {
  const body = Buffer.from(JSON.stringify(claims), 'utf8').toString('base64url');
  return `${VERSION}.${body}.${mac(key, body).toString('base64url')}`;
}

export type GrantCheck = { ok: true; claims: MeshGrantClaims } | { ok: false; why: string };

/** The claims of a token signed with `key` and not expired at `now`. */
export function verifyGrant(key: Buffer, token: string, now: number): GrantCheck {
  const parts = token.split('.');
  if (parts.length !== 3 || parts[0] !== VERSION) return { ok: false, why: 'malformed' };
  const [, body, sig] = parts as [string, string, string];
  const given = Buffer.from(sig, 'base64url');
  const expected = mac(key, body);
  if (given.length !== expected.length || !timingSafeEqual(given, expected))
    return { ok: false, why: 'signature' };
  let claims: unknown;
  try {
    claims = JSON.parse(Buffer.from(body, 'base64url').toString('utf8'));
  } catch {
    return { ok: false, why: 'malformed' };
  }
  const c = claims as Partial<MeshGrantClaims> | null;
  if (
    !c ||
    typeof c.sub !== 'string' ||
    typeof c.room !== 'string' ||
    typeof c.jti !== 'string' ||
    typeof c.exp !== 'number'
  )
    return { ok: false, why: 'malformed' };
  if (c.exp <= now) return { ok: false, why: 'expired' };
  return { ok: true, claims: c as MeshGrantClaims };
}

/** A fresh signing key, for a service that was given none. */
export function newGrantKey(): Buffer {
  return randomBytes(32);
}

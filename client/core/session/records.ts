import type { Role } from '@jabberden/contract';

// The session holds two records of the shared contract. Until the contract
// exports them, these are the few fields the client core reads; the
// contract's own types replace them one for one.

/** The signed-in account's own view (a user with e-mail). */
export interface UserWithEmail {
  id: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  role: Role;
  createdAt: number;
  disabled: boolean;
  email: string;
}

/** What the service says about itself. */
export interface ServiceMeta {
  name: string;
  serverVersion: string;
  minClientVersion: string;
}

/** The answer to login and registration. */
export interface SessionGrant {
  token: string;
  user: UserWithEmail;
}

// Accounts, users, sessions and invites.
import { z } from 'zod';
import { RoleSchema } from '../roles.ts';
import { Identifier, int, text, Timestamp } from '../schema.ts';
import {
  DeviceLabel,
  DisplayName,
  Email,
  InviteCode,
  LoginName,
  NewPassword,
  ResetToken,
  Username,
} from '../values.ts';

/** The public view of an account. */
export const User = z.object({
  id: Identifier,
  username: Username,
  displayName: DisplayName,
  avatarUrl: text().nullable(),
  role: RoleSchema,
  createdAt: Timestamp,
  disabled: z.boolean(),
});
export type User = z.output<typeof User>;

/** The signed-in account's own view. */
export const UserWithEmail = User.extend({ email: text() });
export type UserWithEmail = z.output<typeof UserWithEmail>;

export const Presence = z.object({
  userId: Identifier,
  online: z.boolean(),
  lastSeenAt: Timestamp.nullable(),
});
export type Presence = z.output<typeof Presence>;

export const RegistrationBody = z.object({
  inviteCode: InviteCode,
  username: Username,
  email: Email,
  displayName: DisplayName,
  password: NewPassword,
  device: DeviceLabel.optional(),
});
export type RegistrationBody = z.output<typeof RegistrationBody>;

export const LoginBody = z.object({
  username: LoginName,
  password: text({ min: 1, max: 200 }),
  device: DeviceLabel.optional(),
});
export type LoginBody = z.output<typeof LoginBody>;

export const SessionGrant = z.object({ token: text(), user: UserWithEmail });
export type SessionGrant = z.output<typeof SessionGrant>;

export const ProfileChangeBody = z.object({
  displayName: DisplayName.optional(),
  avatarFileId: Identifier.nullable().optional(),
});
export type ProfileChangeBody = z.output<typeof ProfileChangeBody>;

export const PasswordChangeBody = z.object({
  currentPassword: text({ min: 1, max: 200 }),
  newPassword: NewPassword,
});

export const PasswordResetBody = z.object({ token: ResetToken, newPassword: NewPassword });

export const ResetLink = z.object({ url: text(), expiresAt: Timestamp });
export type ResetLink = z.output<typeof ResetLink>;

export const SessionInfo = z.object({
  id: Identifier,
  device: text().nullable(),
  createdAt: Timestamp,
  lastSeenAt: Timestamp,
  current: z.boolean(),
});
export type SessionInfo = z.output<typeof SessionInfo>;

export const Invite = z.object({
  code: text(),
  url: text(),
  createdBy: Identifier.nullable(),
  createdAt: Timestamp,
  expiresAt: Timestamp.nullable(),
  maxUses: int({ min: 1 }).nullable(),
  uses: int({ min: 0 }),
  revoked: z.boolean(),
});
export type Invite = z.output<typeof Invite>;

export const InviteCreationBody = z.object({
  maxUses: int({ min: 1, max: 100 }).nullable().default(1),
  expiresInHours: int({ min: 1, max: 2160 }).nullable().default(168),
});

export const InviteCheck = z.object({
  valid: z.boolean(),
  serverName: text(),
  invitedBy: text().nullable(),
});
export type InviteCheck = z.output<typeof InviteCheck>;

export const AccountStatusBody = z.object({ disabled: z.boolean() });
export const RoleChangeBody = z.object({ role: z.enum(['admin', 'member']) });

// Output types of the records above.
export type PasswordChangeBody = z.output<typeof PasswordChangeBody>;
export type PasswordResetBody = z.output<typeof PasswordResetBody>;
export type InviteCreationBody = z.output<typeof InviteCreationBody>;
export type AccountStatusBody = z.output<typeof AccountStatusBody>;
export type RoleChangeBody = z.output<typeof RoleChangeBody>;

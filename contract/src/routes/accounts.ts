// The service's description, signing in and out, the own account, the member list, the
// staff's account changes and invites.
import { z } from 'zod';
import * as r from '../records/index.ts';
import { Ok } from '../schema.ts';
import { InviteCode } from '../values.ts';
import { def, IdParams, perMinute, type RouteDef } from './define.ts';

export const CodeParams = z.object({ code: InviteCode });

export const SessionList = z.object({ sessions: z.array(r.SessionInfo) });
export const UserDirectory = z.object({ users: z.array(r.User), presence: z.array(r.Presence) });
export const InviteList = z.object({ invites: z.array(r.Invite) });

export type SessionList = z.output<typeof SessionList>;
export type UserDirectory = z.output<typeof UserDirectory>;
export type InviteList = z.output<typeof InviteList>;

export const accountRoutes = {
  'meta.get': def({
    method: 'GET',
    path: '/api/meta',
    access: 'public',
    rateLimit: perMinute(120, 'ip'),
    answer: r.ServiceMeta,
  }),
  'auth.register': def({
    method: 'POST',
    path: '/api/auth/register',
    access: 'public',
    rateLimit: perMinute(10, 'ip'),
    body: r.RegistrationBody,
    answer: r.SessionGrant,
  }),
  'auth.login': def({
    method: 'POST',
    path: '/api/auth/login',
    access: 'public',
    rateLimit: perMinute(10, 'ip'),
    accountLimit: { max: 20, perMs: 60 * 60_000 },
    body: r.LoginBody,
    answer: r.SessionGrant,
  }),
  'auth.logout': def({ method: 'POST', path: '/api/auth/logout', access: 'member', answer: Ok }),
  'auth.resetPassword': def({
    method: 'POST',
    path: '/api/auth/reset',
    access: 'public',
    rateLimit: perMinute(10, 'ip'),
    body: r.PasswordResetBody,
    answer: Ok,
  }),
  'invites.info': def({
    method: 'GET',
    path: '/api/invites/:code/info',
    access: 'public',
    rateLimit: perMinute(30, 'ip'),
    params: CodeParams,
    answer: r.InviteCheck,
  }),
  'me.get': def({ method: 'GET', path: '/api/me', access: 'member', answer: r.UserWithEmail }),
  'me.update': def({
    method: 'PATCH',
    path: '/api/me',
    access: 'member',
    // Every change is broadcast to every client.
    rateLimit: perMinute(10, 'user'),
    body: r.ProfileChangeBody,
    answer: r.UserWithEmail,
  }),
  'me.changePassword': def({
    method: 'POST',
    path: '/api/me/password',
    access: 'member',
    rateLimit: perMinute(5, 'user'),
    body: r.PasswordChangeBody,
    answer: Ok,
  }),
  'me.sessions': def({
    method: 'GET',
    path: '/api/me/sessions',
    access: 'member',
    answer: SessionList,
  }),
  'me.revokeSession': def({
    method: 'DELETE',
    path: '/api/me/sessions/:id',
    access: 'member',
    params: IdParams,
    answer: Ok,
  }),
  'users.list': def({ method: 'GET', path: '/api/users', access: 'member', answer: UserDirectory }),
  'admin.updateUser': def({
    method: 'PATCH',
    path: '/api/admin/users/:id',
    access: 'admin',
    params: IdParams,
    body: r.AccountStatusBody,
    answer: r.User,
  }),
  'admin.resetLink': def({
    method: 'POST',
    path: '/api/admin/users/:id/reset-link',
    access: 'admin',
    params: IdParams,
    answer: r.ResetLink,
  }),
  'admin.setRole': def({
    method: 'PUT',
    path: '/api/admin/users/:id/role',
    access: 'owner',
    params: IdParams,
    body: r.RoleChangeBody,
    answer: r.User,
  }),
  'invites.list': def({ method: 'GET', path: '/api/invites', access: 'admin', answer: InviteList }),
  'invites.create': def({
    method: 'POST',
    path: '/api/invites',
    access: 'admin',
    rateLimit: perMinute(20, 'user'),
    body: r.InviteCreationBody,
    answer: r.Invite,
  }),
  'invites.revoke': def({
    method: 'DELETE',
    path: '/api/invites/:code',
    access: 'admin',
    params: CodeParams,
    answer: Ok,
  }),
} as const satisfies Record<string, RouteDef>;

import { DisplayName, permissionRules } from '@jabberden/contract';
import type { ServiceCore } from '../core.ts';
import { removeStoredFiles } from '../files.ts';
import { ApiFailure } from '../http/errors.ts';
import { callerOf, OK, type RouteHandler, type RouteHandlers } from '../http/context.ts';
import { randomId } from '../ids.ts';
import {
  dummyPasswordHash,
  hashPassword,
  newInviteCode,
  newSecretToken,
  tokenDigest,
  verifyPassword,
} from '../secrets.ts';
import { inviteUsable } from '../storage/rules.ts';
import type { UserRow } from '../storage/types.ts';
import { inviteView, ownUserView, userView } from '../views.ts';
import { postSystemMessage } from './messages.ts';

const RESET_LINK_TTL_MS = 24 * 60 * 60 * 1000;
/** An address the account signed in from this recently is its own: never braked per account. */
const OWN_ADDRESS_MS = 90 * 24 * 60 * 60 * 1000;

async function rememberAddress(core: ServiceCore, userId: string, ip: string): Promise<void> {
  const now = core.now();
  await core.storage.rememberSignIn(userId, ip, now, now - OWN_ADDRESS_MS);
}

async function openSession(core: ServiceCore, user: UserRow, device: string | undefined) {
  const token = newSecretToken();
  const now = core.now();
  await core.storage.createSession({
    id: randomId(),
    userId: user.id,
    tokenHash: tokenDigest(token),
    device: device ? device : null,
    createdAt: now,
    lastSeenAt: now,
  });
  return { token, user: ownUserView(user) };
}

function endSessions(core: ServiceCore, sessionIds: string[]): void {
  if (sessionIds.length > 0) core.bus.control({ kind: 'sessionsRevoked', sessionIds });
}

async function target(core: ServiceCore, id: string): Promise<UserRow> {
  const user = await core.storage.getUser(id);
  if (!user) throw new ApiFailure('not_found', 'Dat account bestaat niet (meer).');
  return user;
}

/**
 * A stored display name that today's rule refuses (kept from before the rule) fails
 * every record of its account. Staff acting on the account mend it to the user name,
 * so that their change can be answered and the account shows again.
 */
function mendedName(account: UserRow): { displayName?: string } {
  if (DisplayName.safeParse(account.displayName).success) return {};
  console.error(`account ${account.id}: display name refused by the rule, mended to the user name`);
  return { displayName: account.username };
}

const register: RouteHandler<'auth.register'> = async ({ core, body, ip }) => {
  const passwordHash = await hashPassword(body.password);
  const outcome = await core.storage.registerWithInvite(body.inviteCode, core.now(), {
    id: randomId(),
    username: body.username,
    email: body.email,
    displayName: body.displayName,
    role: 'member',
    passwordHash,
    createdAt: core.now(),
  });
  if (!outcome.ok) throw new ApiFailure(outcome.reason);
  const user = outcome.user;
  core.publishAll({ type: 'user.updated', user: userView(user) });
  const [first] = await core.storage.listChannels();
  if (first) await postSystemMessage(core, first.id, { type: 'member.joined', userId: user.id });
  await rememberAddress(core, user.id, ip);
  return openSession(core, user, body.device);
};

const login: RouteHandler<'auth.login'> = async (ctx) => {
  const { core, body, ip } = ctx;
  const user = await core.storage.findUserByLogin(body.username);
  // Guesses at one account spread over many addresses are braked per account; an address
  // the account signed in from before is exempt, so nobody can lock its member out.
  const own =
    user !== null && (await core.storage.signedInFrom(user.id, ip, core.now() - OWN_ADDRESS_MS));
  if (!own) ctx.limitAccount(user ? `id:${user.id}` : `name:${body.username.toLowerCase()}`);
  // Same work for unknown names, so timing does not tell which accounts exist.
  const ok = await verifyPassword(body.password, user?.passwordHash ?? (await dummyPasswordHash()));
  if (!user || !ok) throw new ApiFailure('credentials_invalid');
  if (user.disabled)
    throw new ApiFailure(
      'forbidden',
      'Dit account staat uit. Vraag een beheerder om het weer aan te zetten.',
    );
  await rememberAddress(core, user.id, ip);
  return openSession(core, user, body.device);
};

const logout: RouteHandler<'auth.logout'> = async (ctx) => {
  const { session } = callerOf(ctx);
  await ctx.core.storage.deleteSession(session.id);
  endSessions(ctx.core, [session.id]);
  return OK;
};

const resetPassword: RouteHandler<'auth.resetPassword'> = async ({ core, body }) => {
  const passwordHash = await hashPassword(body.newPassword);
  const used = await core.storage.useResetToken(tokenDigest(body.token), core.now(), passwordHash);
  if (!used)
    throw new ApiFailure(
      'not_found',
      'Deze herstellink werkt niet meer. Vraag een beheerder om een nieuwe.',
    );
  endSessions(core, used.endedSessionIds);
  return OK;
};

const inviteInfo: RouteHandler<'invites.info'> = async ({ core, params }) => {
  const invite = await core.storage.getInvite(params.code);
  const valid = invite !== null && inviteUsable(invite, core.now());
  const inviter = valid && invite.createdBy ? await core.storage.getUser(invite.createdBy) : null;
  return { valid, serverName: core.options.name, invitedBy: inviter?.displayName ?? null };
};

const meGet: RouteHandler<'me.get'> = async (ctx) => ownUserView(callerOf(ctx).user);

const meUpdate: RouteHandler<'me.update'> = async (ctx) => {
  const { core, body } = ctx;
  const { user } = callerOf(ctx);
  if (body.avatarFileId) {
    const file = await core.storage.getFile(body.avatarFileId);
    // Reserving the file also checks that it is the caller's and on no message.
    if (
      !file ||
      file.kind !== 'image' ||
      !(await core.storage.reserveAvatarFile(file.id, user.id))
    ) {
      throw new ApiFailure('bad_request', 'Kies een afbeelding die je zelf hebt geüpload.');
    }
  }
  const patch: { displayName?: string; avatarFileId?: string | null } = {};
  if (body.displayName !== undefined) patch.displayName = body.displayName;
  if (body.avatarFileId !== undefined) patch.avatarFileId = body.avatarFileId;
  const updated = (await core.storage.updateUser(user.id, patch))!;
  // A replaced photo is nobody's any more: it would hold its bytes of the quota forever.
  if (user.avatarFileId && user.avatarFileId !== updated.avatarFileId) {
    const path = await core.storage.releaseAvatarFile(user.avatarFileId);
    if (path) await removeStoredFiles(core, [path]);
  }
  core.publishAll({ type: 'user.updated', user: userView(updated) });
  return ownUserView(updated);
};

const changePassword: RouteHandler<'me.changePassword'> = async (ctx) => {
  const { core, body } = ctx;
  const { user, session } = callerOf(ctx);
  if (!(await verifyPassword(body.currentPassword, user.passwordHash))) {
    throw new ApiFailure('credentials_invalid', 'Je huidige wachtwoord klopt niet.');
  }
  const ended = await core.storage.setPassword(
    user.id,
    await hashPassword(body.newPassword),
    session.id,
  );
  endSessions(core, ended);
  return OK;
};

const sessions: RouteHandler<'me.sessions'> = async (ctx) => {
  const { user, session } = callerOf(ctx);
  const rows = await ctx.core.storage.listSessions(user.id);
  return {
    sessions: rows.map((s) => ({
      id: s.id,
      device: s.device,
      createdAt: s.createdAt,
      lastSeenAt: s.lastSeenAt,
      current: s.id === session.id,
    })),
  };
};

const revokeSession: RouteHandler<'me.revokeSession'> = async (ctx) => {
  const { user } = callerOf(ctx);
  const own = (await ctx.core.storage.listSessions(user.id)).some((s) => s.id === ctx.params.id);
  if (!own || !(await ctx.core.storage.deleteSession(ctx.params.id))) {
    throw new ApiFailure('not_found', 'Die sessie bestaat niet (meer).');
  }
  endSessions(ctx.core, [ctx.params.id]);
  return OK;
};

const usersList: RouteHandler<'users.list'> = async ({ core }) => {
  const users = await core.storage.listUsers();
  return {
    users: users.map(userView),
    presence: users.map((u) => ({
      userId: u.id,
      online: core.presence.isOnline(u.id),
      lastSeenAt: u.lastSeenAt,
    })),
  };
};

const adminUpdateUser: RouteHandler<'admin.updateUser'> = async (ctx) => {
  const { core, params, body } = ctx;
  const { user: actor } = callerOf(ctx);
  const account = await target(core, params.id);
  if (!permissionRules.manageAccount(actor, account))
    throw new ApiFailure('forbidden', 'Dit account mag jij niet beheren.');
  // A disabled admin is no admin any more: switched back on, the account comes back as a member.
  const demote = body.disabled && account.role === 'admin';
  const updated = (await core.storage.updateUser(account.id, {
    disabled: body.disabled,
    ...(demote ? { role: 'member' as const } : {}),
    ...mendedName(account),
  }))!;
  if (body.disabled) {
    endSessions(core, await core.storage.deleteSessionsOfUser(account.id));
    core.bus.control({ kind: 'userDisabled', userId: account.id });
  }
  core.publishAll({ type: 'user.updated', user: userView(updated) });
  return userView(updated);
};

const adminResetLink: RouteHandler<'admin.resetLink'> = async (ctx) => {
  const { core, params } = ctx;
  const { user: actor } = callerOf(ctx);
  const account = await target(core, params.id);
  if (!permissionRules.manageAccount(actor, account))
    throw new ApiFailure('forbidden', 'Dit account mag jij niet beheren.');
  const token = newSecretToken();
  const now = core.now();
  const expiresAt = now + RESET_LINK_TTL_MS;
  await core.storage.createResetToken(tokenDigest(token), account.id, now, expiresAt);
  return { url: `${core.options.publicUrl}/herstel#${token}`, expiresAt };
};

const adminSetRole: RouteHandler<'admin.setRole'> = async (ctx) => {
  const { core, params, body } = ctx;
  const { user: actor } = callerOf(ctx);
  const account = await target(core, params.id);
  if (!permissionRules.setRole(actor, account))
    throw new ApiFailure('forbidden', 'De rol van dit account kun je niet veranderen.');
  const updated = (await core.storage.updateUser(account.id, {
    role: body.role,
    ...mendedName(account),
  }))!;
  core.publishAll({ type: 'user.updated', user: userView(updated) });
  return userView(updated);
};

const invitesList: RouteHandler<'invites.list'> = async ({ core }) => ({
  invites: (await core.storage.listInvites()).map((i) => inviteView(i, core.options.publicUrl)),
});

export async function createInvite(
  core: ServiceCore,
  createdBy: string | null,
  maxUses: number | null,
  expiresInHours: number | null,
) {
  const now = core.now();
  const row = {
    code: newInviteCode(),
    createdBy,
    createdAt: now,
    expiresAt: expiresInHours === null ? null : now + expiresInHours * 3_600_000,
    maxUses,
    uses: 0,
    revoked: false,
  };
  await core.storage.createInvite(row);
  return inviteView(row, core.options.publicUrl);
}

const invitesCreate: RouteHandler<'invites.create'> = async (ctx) =>
  createInvite(ctx.core, callerOf(ctx).user.id, ctx.body.maxUses, ctx.body.expiresInHours);

const invitesRevoke: RouteHandler<'invites.revoke'> = async ({ core, params }) => {
  if (!(await core.storage.revokeInvite(params.code)))
    throw new ApiFailure('not_found', 'Die uitnodiging bestaat niet.');
  return OK;
};

export const accountHandlers: RouteHandlers = {
  'auth.register': register,
  'auth.login': login,
  'auth.logout': logout,
  'auth.resetPassword': resetPassword,
  'invites.info': inviteInfo,
  'me.get': meGet,
  'me.update': meUpdate,
  'me.changePassword': changePassword,
  'me.sessions': sessions,
  'me.revokeSession': revokeSession,
  'users.list': usersList,
  'admin.updateUser': adminUpdateUser,
  'admin.resetLink': adminResetLink,
  'admin.setRole': adminSetRole,
  'invites.list': invitesList,
  'invites.create': invitesCreate,
  'invites.revoke': invitesRevoke,
};

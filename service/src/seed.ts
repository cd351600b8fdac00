import type { ServiceCore } from './core.ts';
import { randomId } from './ids.ts';
import { createInvite } from './routes/accounts.ts';
import { inviteUsable } from './storage/rules.ts';
import { inviteView } from './views.ts';
import { createChannel } from './routes/channels.ts';
import { generatePassword, hashPassword } from './secrets.ts';
import type { MessageRow } from './storage/types.ts';
import { embedsFor, mentionedUserIds } from './text.ts';

export interface SeededAccount {
  username: string;
  password: string;
  role: 'owner' | 'admin' | 'member';
}

export interface SeedResult {
  accounts: SeededAccount[];
  invite: { code: string; url: string };
}

async function account(
  core: ServiceCore,
  username: string,
  displayName: string,
  role: SeededAccount['role'],
) {
  const password = generatePassword();
  const user = await core.storage.createUser({
    id: randomId(),
    username,
    email: `${username}@example.org`,
    displayName,
    role,
    passwordHash: await hashPassword(password),
    createdAt: core.now(),
  });
  return { user, seeded: { username, password, role } };
}

const HISTORY: Array<[string, string]> = [
  ['anna', 'Goedemorgen allemaal!'],
  ['bram', 'Morgen Anna. Iemand zin in een potje vanavond?'],
  ['chris', 'Ik ben er vanaf acht uur.'],
  ['anna', '@bram neem jij de snacks mee?'],
  ['bram', 'Deal. Kijk ook even deze: https://www.youtube.com/watch?v=dQw4w9WgXcQ'],
  ['chris', 'Haha, niet weer die.'],
];

/**
 * The first start of an empty data folder: an owner with a generated password
 * (only its hash is kept), a first channel and an invite. With `demo`, also
 * members, channels and a message history.
 */
export async function seedIfEmpty(core: ServiceCore, demo: boolean): Promise<SeedResult | null> {
  if ((await core.storage.countUsers()) > 0) return null;
  const owner = await account(core, 'eigenaar', 'Eigenaar', 'owner');
  const accounts = [owner.seeded];
  const general = await createChannel(core, 'algemeen', 'Alles en nog wat', owner.user.id);
  const invite = await createInvite(core, owner.user.id, 10, 168);

  if (demo) {
    const members = [
      await account(core, 'anna', 'Anna', 'admin'),
      await account(core, 'bram', 'Bram', 'member'),
      await account(core, 'chris', 'Chris', 'member'),
    ];
    accounts.push(...members.map((m) => m.seeded));
    await createChannel(core, 'muziek', 'Deel wat je luistert', members[0]!.user.id);
    await createChannel(core, 'films', 'Samen kijken', owner.user.id);
    const users = [owner.user, ...members.map((m) => m.user)];
    const byName = new Map(users.map((u) => [u.username, u]));
    // Spread the history over the last hour so the timeline shows real times.
    const start = core.now() - HISTORY.length * 60_000;
    for (const [i, [name, content]] of HISTORY.entries()) {
      const at = start + i * 60_000;
      const row: MessageRow = {
        id: core.messageIds.next(at),
        channelId: general.id,
        authorId: byName.get(name)!.id,
        kind: 'user',
        content,
        systemJson: null,
        embedsJson: JSON.stringify(embedsFor(content)),
        embedsPending: false,
        replyToId: null,
        mentions: mentionedUserIds(content, users),
        createdAt: at,
        editedAt: null,
        updatedAt: at,
        deleted: false,
        nonce: null,
      };
      await core.storage.createMessage(row, []);
    }
  }
  return { accounts, invite: { code: invite.code, url: invite.url } };
}

/** A new generated password for the owner; every session of the owner ends. */
export async function resetOwnerPassword(core: ServiceCore): Promise<SeededAccount | null> {
  const owner = (await core.storage.listUsers()).find((u) => u.role === 'owner');
  if (!owner) return null;
  const password = generatePassword();
  const ended = await core.storage.setPassword(owner.id, await hashPassword(password), null);
  if (ended.length > 0) core.bus.control({ kind: 'sessionsRevoked', sessionIds: ended });
  return { username: owner.username, password, role: 'owner' };
}

/** The address of an invite that can still be used, for the start-up report. */
export async function usableInviteUrl(core: ServiceCore): Promise<string | null> {
  const now = core.now();
  const invite = (await core.storage.listInvites()).find((i) => inviteUsable(i, now));
  return invite ? inviteView(invite, core.options.publicUrl).url : null;
}

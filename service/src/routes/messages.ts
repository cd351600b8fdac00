import {
  extractLinks,
  limits,
  type MediaItem,
  MessageSearchQuery,
  parse,
  permissionRules,
  type SystemPayload,
} from '@jabberden/contract';
import type { ServiceCore } from '../core.ts';
import { removeStoredFiles } from '../files.ts';
import { callerOf, OK, type RouteHandler, type RouteHandlers } from '../http/context.ts';
import { ApiFailure, badRequest } from '../http/errors.ts';
import type { MessageRow, PageRequest } from '../storage/types.ts';
import { dumpertItem } from '../dumpert/index.ts';
import { hasEmbeddableLinks, itemFromLink, mentionedUserIds } from '../text.ts';
import { channelOr404 } from './channels.ts';

async function messageOr404(core: ServiceCore, id: string): Promise<MessageRow> {
  const message = await core.storage.getMessage(id);
  if (!message) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  return message;
}

export async function postSystemMessage(
  core: ServiceCore,
  channelId: string,
  system: SystemPayload,
) {
  const now = core.now();
  const row: MessageRow = {
    id: core.messageIds.next(),
    channelId,
    authorId: null,
    kind: 'system',
    content: '',
    systemJson: JSON.stringify(system),
    embedsJson: '[]',
    embedsPending: false,
    replyToId: null,
    mentions: [],
    createdAt: now,
    editedAt: null,
    updatedAt: now,
    deleted: false,
    nonce: null,
  };
  await core.storage.createMessage(row, []);
  core.publishAll({ type: 'message.created', message: await core.messageRecord(row) });
}

/**
 * The embeds of a text: each link as its address tells it, a Dumpert link as Dumpert (or
 * this service's play log) knows it, since only Dumpert knows where its stream is.
 */
async function embedsOf(core: ServiceCore, content: string): Promise<MediaItem[]> {
  const items = await Promise.all(
    extractLinks(content).map((link) =>
      link.provider === 'dumpert' ? dumpertItem(core, link.sourceId) : itemFromLink(link),
    ),
  );
  return items.filter((m): m is MediaItem => m !== null);
}

/** Links become embeds after the answer went out: a Dumpert link waits for Dumpert. */
export function resolveEmbedsLater(core: ServiceCore, messageId: string, content: string): void {
  setImmediate(() => {
    void (async () => {
      const embeds = await embedsOf(core, content);
      const updated = await core.storage.setEmbeds(
        messageId,
        content,
        JSON.stringify(embeds),
        core.now(),
      );
      if (updated && !updated.deleted) {
        core.publishAll({ type: 'message.updated', message: await core.messageRecord(updated) });
      }
    })().catch((err: unknown) => console.error('embed resolution failed', err));
  });
}

/** Resolves the links of messages a stop left pending, so none waits for its embeds for ever. */
export async function resolvePendingEmbeds(core: ServiceCore): Promise<void> {
  for (const m of await core.storage.pendingEmbeds()) resolveEmbedsLater(core, m.id, m.content);
}

async function mentionsIn(core: ServiceCore, content: string): Promise<string[]> {
  if (!content.includes('@')) return [];
  const users = await core.storage.listUsers();
  return mentionedUserIds(
    content,
    users.filter((u) => !u.disabled),
  );
}

const list: RouteHandler<'messages.list'> = async ({ core, params, query }) => {
  await channelOr404(core, params.id);
  const given = [query.before, query.after, query.around].filter((v) => v !== undefined).length;
  if (given > 1)
    throw new ApiFailure(
      'bad_request',
      'Vraag berichten vóór, na of rond één bericht, niet meer tegelijk.',
    );
  const request: PageRequest =
    query.around !== undefined
      ? { kind: 'around', id: query.around, limit: query.limit }
      : query.before !== undefined
        ? { kind: 'before', id: query.before, limit: query.limit }
        : query.after !== undefined
          ? { kind: 'after', id: query.after, limit: query.limit }
          : { kind: 'newest', limit: query.limit };
  const page = await core.storage.pageMessages(params.id, request);
  if (!page) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  return {
    messages: await core.messageRecords(page.messages),
    hasMoreBefore: page.hasMoreBefore,
    hasMoreAfter: page.hasMoreAfter,
  };
};

const create: RouteHandler<'messages.create'> = async (ctx) => {
  const { core, params, body } = ctx;
  const { user } = callerOf(ctx);
  await channelOr404(core, params.id);
  // A repeated send (its first answer got lost) gets the message it made the first
  // time, even when what it answers was deleted in between.
  const earlier =
    body.nonce === undefined
      ? null
      : await core.storage.messageByNonce(params.id, user.id, body.nonce);
  if (earlier) return core.messageRecord(earlier);
  if (body.replyToId !== undefined) {
    const quoted = await core.storage.getMessage(body.replyToId);
    if (!quoted || quoted.channelId !== params.id || quoted.deleted) {
      throw new ApiFailure('bad_request', 'Het bericht waarop je antwoordt is er niet (meer).');
    }
  }
  // Stored as the composer sends it, trimmed: the same text an edit would store.
  const content = body.content.trim();
  const pending = hasEmbeddableLinks(content);
  const now = core.now();
  const row: MessageRow = {
    id: core.messageIds.next(),
    channelId: params.id,
    authorId: user.id,
    kind: 'user',
    content,
    systemJson: null,
    embedsJson: '[]',
    embedsPending: pending,
    replyToId: body.replyToId ?? null,
    mentions: await mentionsIn(core, content),
    createdAt: now,
    editedAt: null,
    updatedAt: now,
    deleted: false,
    nonce: body.nonce ?? null,
  };
  const attachmentIds = [...new Set(body.attachmentIds)];
  const stored = await core.storage.createMessage(row, attachmentIds);
  if (!stored) {
    throw new ApiFailure(
      'bad_request',
      'Een bijlage is niet van jou, bestaat niet of hoort al bij een ander bericht.',
    );
  }
  // A repeated send (its first answer got lost) gets the message it made the first time.
  if (stored.id !== row.id) return core.messageRecord(stored);
  const message = await core.messageRecord(row);
  core.publishAll({ type: 'message.created', message });
  if (pending) resolveEmbedsLater(core, row.id, row.content);
  return message;
};

const update: RouteHandler<'messages.update'> = async (ctx) => {
  const { core, params, body } = ctx;
  const { user } = callerOf(ctx);
  const message = await messageOr404(core, params.id);
  if (message.deleted) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  if (message.kind !== 'user' || !permissionRules.editMessage(user, message)) {
    throw new ApiFailure('forbidden', 'Alleen de schrijver kan dit bericht aanpassen.');
  }
  const pending = hasEmbeddableLinks(body.content);
  const updated = await core.storage.updateMessageContent(
    message.id,
    body.content,
    await mentionsIn(core, body.content),
    pending,
    Math.max(core.now(), message.updatedAt + 1),
  );
  if (!updated) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  const record = await core.messageRecord(updated);
  core.publishAll({ type: 'message.updated', message: record });
  if (pending) resolveEmbedsLater(core, updated.id, updated.content);
  return record;
};

const remove: RouteHandler<'messages.delete'> = async (ctx) => {
  const { core, params } = ctx;
  const message = await messageOr404(core, params.id);
  if (message.deleted) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  if (!permissionRules.deleteMessage(callerOf(ctx).user, message)) {
    throw new ApiFailure('forbidden', 'Dit bericht mag jij niet verwijderen.');
  }
  const result = await core.storage.deleteMessage(message.id, core.now());
  if (!result) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  await removeStoredFiles(core, result.filePaths);
  core.publishAll({ type: 'message.deleted', channelId: message.channelId, messageId: message.id });
  return OK;
};

// A query with no word in it is answered as the contract answers one without any text.
const noWordsFailure = () => {
  const r = parse(MessageSearchQuery, { q: '' });
  return r.ok ? new ApiFailure('bad_request') : badRequest(r.issues, 'query');
};

const search: RouteHandler<'messages.search'> = async ({ core, query }) => {
  const opts: { channelId?: string; before?: string; limit: number } = { limit: query.limit };
  if (query.channelId !== undefined) {
    await channelOr404(core, query.channelId);
    opts.channelId = query.channelId;
  }
  if (query.before !== undefined) opts.before = query.before;
  const found = await core.storage.searchMessages(query.q, opts);
  if (!found) throw noWordsFailure();
  return { results: await core.messageRecords(found.messages), hasMore: found.hasMore };
};

async function publishReactions(core: ServiceCore, messageId: string) {
  const message = await core.storage.getMessage(messageId);
  if (!message || message.deleted) return;
  const record = await core.messageRecord(message);
  core.publishAll({
    type: 'reactions.updated',
    channelId: message.channelId,
    messageId,
    reactions: record.reactions,
    updatedAt: message.updatedAt,
  });
}

const addReaction: RouteHandler<'reactions.add'> = async (ctx) => {
  const { core, params } = ctx;
  const { user } = callerOf(ctx);
  const message = await messageOr404(core, params.id);
  if (message.deleted) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  const now = core.now();
  // The limit is checked in the same transaction as the write, so two members adding
  // different emoji side by side cannot pass it together.
  const outcome = await core.storage.addReaction(
    { messageId: message.id, emoji: params.emoji, userId: user.id, createdAt: now },
    Math.max(now, message.updatedAt + 1),
    limits.reactionsPerMessage,
  );
  if (outcome === 'missing') throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  if (outcome === 'full') {
    throw new ApiFailure(
      'conflict',
      `Een bericht heeft hooguit ${limits.reactionsPerMessage} verschillende reacties.`,
    );
  }
  if (outcome === 'added') await publishReactions(core, message.id);
  return OK;
};

const removeReaction: RouteHandler<'reactions.remove'> = async (ctx) => {
  const { core, params } = ctx;
  const { user } = callerOf(ctx);
  const message = await messageOr404(core, params.id);
  if (message.deleted) throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  const removed = await core.storage.removeReaction(
    message.id,
    params.emoji,
    user.id,
    Math.max(core.now(), message.updatedAt + 1),
  );
  if (removed) await publishReactions(core, message.id);
  return OK;
};

export const messageHandlers: RouteHandlers = {
  'messages.list': list,
  'messages.create': create,
  'messages.update': update,
  'messages.delete': remove,
  'messages.search': search,
  'reactions.add': addReaction,
  'reactions.remove': removeReaction,
};

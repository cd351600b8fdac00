import { limits, permissionRules } from '@jabberden/contract';
import type { ServiceCore } from '../core.ts';
import { removeStoredFiles } from '../files.ts';
import { callerOf, OK, type RouteHandler, type RouteHandlers } from '../http/context.ts';
import { ApiFailure } from '../http/errors.ts';
import { randomId } from '../ids.ts';
import type { ChannelRow } from '../storage/types.ts';
import { channelView, readStateView } from '../views.ts';

export async function channelOr404(core: ServiceCore, id: string): Promise<ChannelRow> {
  const channel = await core.storage.getChannel(id);
  if (!channel) throw new ApiFailure('not_found', 'Dit kanaal is er niet (meer).');
  return channel;
}

export async function createChannel(
  core: ServiceCore,
  name: string,
  topic: string,
  createdBy: string | null,
) {
  const row: ChannelRow = {
    id: randomId(),
    name,
    topic,
    position: ((await core.storage.maxChannelPosition()) ?? -1) + 1,
    createdBy,
    createdAt: core.now(),
  };
  // Every channel is in every ready snapshot, and the order body lists them all.
  if (!(await core.storage.createChannel(row, limits.channelsMax)))
    throw new ApiFailure(
      'conflict',
      `De groep heeft al ${limits.channelsMax} kanalen; meer kunnen er niet bij. Vraag een beheerder om er een op te ruimen.`,
    );
  core.publishAll({ type: 'channel.upserted', channel: channelView(row) });
  return row;
}

const list: RouteHandler<'channels.list'> = async (ctx) => {
  const { user } = callerOf(ctx);
  const [channels, readStates] = await Promise.all([
    ctx.core.storage.listChannels(),
    ctx.core.storage.readStates(user.id),
  ]);
  return { channels: channels.map(channelView), readStates: readStates.map(readStateView) };
};

const create: RouteHandler<'channels.create'> = async (ctx) =>
  channelView(await createChannel(ctx.core, ctx.body.name, ctx.body.topic, callerOf(ctx).user.id));

const update: RouteHandler<'channels.update'> = async (ctx) => {
  const { core, params, body } = ctx;
  const channel = await channelOr404(core, params.id);
  if (!permissionRules.manageChannel(callerOf(ctx).user, channel)) {
    throw new ApiFailure('forbidden', 'Dit kanaal mag jij niet aanpassen.');
  }
  const patch: { name?: string; topic?: string } = {};
  if (body.name !== undefined) patch.name = body.name;
  if (body.topic !== undefined) patch.topic = body.topic;
  const updated = (await core.storage.updateChannel(channel.id, patch))!;
  core.publishAll({ type: 'channel.upserted', channel: channelView(updated) });
  return channelView(updated);
};

const remove: RouteHandler<'channels.delete'> = async ({ core, params }) => {
  const { outcome, filePaths } = await core.storage.deleteChannel(params.id);
  if (outcome === 'missing') throw new ApiFailure('not_found', 'Dit kanaal is er niet (meer).');
  if (outcome === 'last')
    throw new ApiFailure(
      'conflict',
      'Dit is het enige kanaal. Maak eerst een ander kanaal voordat je dit verwijdert.',
    );
  await removeStoredFiles(core, filePaths);
  core.watchers.dropChannel(params.id);
  core.publishAll({ type: 'channel.deleted', channelId: params.id });
  return OK;
};

const reorder: RouteHandler<'channels.reorder'> = async ({ core, body }) => {
  if (new Set(body.ids).size !== body.ids.length)
    throw new ApiFailure('bad_request', 'Een kanaal staat twee keer in de lijst.');
  const current = await core.storage.listChannels();
  const known = new Set(current.map((c) => c.id));
  const unknown = body.ids.find((id) => !known.has(id));
  if (unknown !== undefined)
    throw new ApiFailure('not_found', 'Een van deze kanalen is er niet (meer).', { id: unknown });
  // Channels the caller did not list (created meanwhile) keep their relative order at the end,
  // so every channel gets a distinct position and clients can apply the list as it stands.
  const listed = new Set(body.ids);
  const order = [...body.ids, ...current.filter((c) => !listed.has(c.id)).map((c) => c.id)];
  await core.storage.reorderChannels(order);
  core.publishAll({ type: 'channels.reordered', ids: order });
  return OK;
};

const markRead: RouteHandler<'channels.read'> = async (ctx) => {
  const { core, params, body } = ctx;
  const { user } = callerOf(ctx);
  await channelOr404(core, params.id);
  const message = await core.storage.getMessage(body.messageId);
  if (!message || message.channelId !== params.id)
    throw new ApiFailure('not_found', 'Dat bericht is er niet (meer).');
  const state = readStateView(await core.storage.markRead(user.id, params.id, body.messageId));
  core.publishTo([user.id], { type: 'read.updated', readState: state });
  return state;
};

export const channelHandlers: RouteHandlers = {
  'channels.list': list,
  'channels.create': create,
  'channels.update': update,
  'channels.delete': remove,
  'channels.reorder': reorder,
  'channels.read': markRead,
};

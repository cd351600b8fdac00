// Channels, their messages and reactions, and file uploads for attachments.
import { z } from 'zod';
import { ReactionEmoji } from '../emoji.ts';
import * as r from '../records/index.ts';
import { Identifier, Ok } from '../schema.ts';
import { def, IdParams, perMinute, type RouteDef } from './define.ts';

export const ReactionParams = z.object({ id: Identifier, emoji: ReactionEmoji });

export const ChannelList = z.object({
  channels: z.array(r.Channel),
  readStates: z.array(r.ReadState),
});

export type ChannelList = z.output<typeof ChannelList>;

export const messageRoutes = {
  'channels.list': def({
    method: 'GET',
    path: '/api/channels',
    access: 'member',
    answer: ChannelList,
  }),
  'channels.create': def({
    method: 'POST',
    path: '/api/channels',
    access: 'member',
    // Every channel is in every ready snapshot, and only staff can delete them.
    rateLimit: perMinute(10, 'user'),
    body: r.ChannelCreationBody,
    answer: r.Channel,
  }),
  'channels.update': def({
    method: 'PATCH',
    path: '/api/channels/:id',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    params: IdParams,
    body: r.ChannelChangeBody,
    answer: r.Channel,
  }),
  'channels.delete': def({
    method: 'DELETE',
    path: '/api/channels/:id',
    access: 'admin',
    params: IdParams,
    answer: Ok,
  }),
  'channels.reorder': def({
    method: 'PUT',
    path: '/api/channels/order',
    access: 'admin',
    body: r.ChannelOrderBody,
    answer: Ok,
  }),
  'channels.read': def({
    method: 'PUT',
    path: '/api/channels/:id/read',
    access: 'member',
    params: IdParams,
    body: r.MarkReadBody,
    answer: r.ReadState,
  }),
  'messages.list': def({
    method: 'GET',
    path: '/api/channels/:id/messages',
    access: 'member',
    params: IdParams,
    query: r.MessagePageQuery,
    answer: r.MessagePage,
  }),
  'messages.create': def({
    method: 'POST',
    path: '/api/channels/:id/messages',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    body: r.MessageCreationBody,
    answer: r.Message,
  }),
  'messages.update': def({
    method: 'PATCH',
    path: '/api/messages/:id',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    body: r.MessageEditBody,
    answer: r.Message,
  }),
  'messages.delete': def({
    method: 'DELETE',
    path: '/api/messages/:id',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    answer: Ok,
  }),
  'messages.search': def({
    method: 'GET',
    path: '/api/search/messages',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    query: r.MessageSearchQuery,
    answer: r.MessageSearchResults,
  }),
  'reactions.add': def({
    method: 'PUT',
    path: '/api/messages/:id/reactions/:emoji',
    access: 'member',
    rateLimit: perMinute(120, 'user'),
    params: ReactionParams,
    answer: Ok,
  }),
  'reactions.remove': def({
    method: 'DELETE',
    path: '/api/messages/:id/reactions/:emoji',
    access: 'member',
    rateLimit: perMinute(120, 'user'),
    params: ReactionParams,
    answer: Ok,
  }),
  'files.upload': def({
    method: 'POST',
    path: '/api/files',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    multipart: { files: { file: { optional: false } } },
    answer: r.Attachment,
  }),
} as const satisfies Record<string, RouteDef>;

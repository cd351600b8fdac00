// The realtime gateway: address, frames in both directions, the ready snapshot, events
// and close codes. Every frame is one JSON object in a WebSocket text message.
import { z } from 'zod';
import { FailureCodeSchema } from './codes.ts';
import { ReactionEmoji } from './emoji.ts';
import { Identifier, int, text, Timestamp } from './schema.ts';
import * as r from './records/index.ts';

const gatewayPath = '/gateway';

/** The gateway address of a service origin: wss for https, ws otherwise; null for a bad origin. */
export function gatewayUrl(serviceOrigin: string): string | null {
  let u: URL;
  try {
    u = new URL(serviceOrigin);
  } catch {
    return null;
  }
  const scheme = u.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${u.host}${gatewayPath}`;
}

// Client to service

export const IdentifyFrame = z.object({
  op: z.literal('identify'),
  token: text({ min: 1, max: 200 }),
  clientVersion: text({ max: 32 }),
});
export const PingFrame = z.object({ op: z.literal('ping'), t: z.number() });
export const TypingFrame = z.object({ op: z.literal('typing'), channelId: Identifier });
export const WatchFrame = z.object({ op: z.literal('watch'), channelId: Identifier.nullable() });

export const ClientFrame = z.discriminatedUnion('op', [
  IdentifyFrame,
  PingFrame,
  TypingFrame,
  WatchFrame,
]);
export type ClientFrame = z.output<typeof ClientFrame>;
export type ClientFrameInput = z.input<typeof ClientFrame>;

// Ready snapshot

export const ReadySnapshot = z.object({
  me: r.UserWithEmail,
  users: z.array(r.User),
  presence: z.array(r.Presence),
  channels: z.array(r.Channel),
  readStates: z.array(r.ReadState),
  voice: z.array(r.VoiceRoom),
  stages: z.array(r.StageState),
  watchers: z.array(r.StageWatchers),
  meta: r.ServiceMeta,
  serverTime: Timestamp,
});
export type ReadySnapshot = z.output<typeof ReadySnapshot>;

// Events

const ev = <T extends string, S extends z.ZodRawShape>(type: T, shape: S) =>
  z.object({ type: z.literal(type), ...shape });

const eventSchemas = {
  'user.updated': ev('user.updated', { user: r.User }),
  'presence.updated': ev('presence.updated', { presence: r.Presence }),
  'channel.upserted': ev('channel.upserted', { channel: r.Channel }),
  'channel.deleted': ev('channel.deleted', { channelId: Identifier }),
  'channels.reordered': ev('channels.reordered', { ids: z.array(Identifier) }),
  'message.created': ev('message.created', { message: r.Message }),
  'message.updated': ev('message.updated', { message: r.Message }),
  'message.deleted': ev('message.deleted', { channelId: Identifier, messageId: Identifier }),
  'reactions.updated': ev('reactions.updated', {
    channelId: Identifier,
    messageId: Identifier,
    reactions: z.array(r.Reaction),
    updatedAt: Timestamp,
  }),
  typing: ev('typing', { channelId: Identifier, userId: Identifier }),
  'read.updated': ev('read.updated', { readState: r.ReadState }),
  'voice.updated': ev('voice.updated', { voice: r.VoiceRoom }),
  'stage.updated': ev('stage.updated', { stage: r.StageState }),
  'stage.watchers': ev('stage.watchers', { watchers: r.StageWatchers }),
  'soundboards.changed': ev('soundboards.changed', { channelId: Identifier.nullable() }),
  'sound.played': ev('sound.played', {
    channelId: Identifier,
    soundId: Identifier,
    userId: Identifier,
    name: text(),
    emoji: ReactionEmoji.nullable(),
    url: text(),
    volume: z.number(),
    durationMs: int({ min: 1 }),
    at: Timestamp,
  }),
  'playlists.changed': ev('playlists.changed', { playlistId: Identifier.nullable() }),
  'dumpert.synced': ev('dumpert.synced', { episodes: int() }),
  'app.released': ev('app.released', { version: text() }),
} as const;

export type EventType = keyof typeof eventSchemas;
export const eventTypes = Object.keys(eventSchemas) as EventType[];

export const GatewayEvent = z.discriminatedUnion(
  'type',
  Object.values(eventSchemas) as unknown as [
    (typeof eventSchemas)[EventType],
    ...(typeof eventSchemas)[EventType][],
  ],
);
export type GatewayEvent = { [K in EventType]: z.output<(typeof eventSchemas)[K]> }[EventType];
/** The event of one type, for subscriptions: `EventOf<'sound.played'>`. */
export type EventOf<T extends EventType> = z.output<(typeof eventSchemas)[T]>;

// Service to client

const ReadyFrame = z.object({ op: z.literal('ready'), ready: ReadySnapshot });
export const PongFrame = z.object({ op: z.literal('pong'), t: z.number(), serverTime: Timestamp });
const EventFrame = z.object({ op: z.literal('event'), event: GatewayEvent });
export const ErrorFrame = z.object({
  op: z.literal('error'),
  code: FailureCodeSchema,
  message: text(),
});

export const ServiceFrame = z.discriminatedUnion('op', [
  ReadyFrame,
  PongFrame,
  EventFrame,
  ErrorFrame,
]);
export type ServiceFrame =
  | z.output<typeof ReadyFrame>
  | z.output<typeof PongFrame>
  | { op: 'event'; event: GatewayEvent }
  | z.output<typeof ErrorFrame>;

/** Close codes by name; the client also closes with 1000 (normal) and 4000 (no ready in time). */
export const closeCodes = {
  unauthorized: 4001,
  clientOutdated: 4002,
  identifyTimeout: 4003,
  badFrame: 4004,
  sessionRevoked: 4005,
  idle: 4006,
  /** the client kept sending more frames than any client needs */
  tooManyFrames: 1008,
  serverError: 1011,
  serverRestart: 1012,
} as const;

export const clientCloseCodes = { normal: 1000, readyTimeout: 4000 } as const;

type CloseCodeName = keyof typeof closeCodes;

export function closeCodeName(code: number): CloseCodeName | null {
  for (const [name, c] of Object.entries(closeCodes)) if (c === code) return name as CloseCodeName;
  return null;
}

function decode(textOrValue: unknown): unknown {
  if (typeof textOrValue !== 'string') return textOrValue;
  try {
    return JSON.parse(textOrValue);
  } catch {
    return undefined;
  }
}

/**
 * A service frame from a WebSocket message, or null for anything to ignore: binary data,
 * text that is not JSON, an unknown `op` or event `type`, or a record that fails.
 */
export function readServiceFrame(data: unknown): ServiceFrame | null {
  const r2 = ServiceFrame.safeParse(decode(data));
  return r2.success ? (r2.data as ServiceFrame) : null;
}

/** A client frame from a WebSocket message, or null when it matches no frame shape. */
export function readClientFrame(data: unknown): ClientFrame | null {
  const r2 = ClientFrame.safeParse(decode(data));
  return r2.success ? r2.data : null;
}

export type IdentifyFrame = z.output<typeof IdentifyFrame>;
export type PingFrame = z.output<typeof PingFrame>;
export type TypingFrame = z.output<typeof TypingFrame>;
export type WatchFrame = z.output<typeof WatchFrame>;
export type PongFrame = z.output<typeof PongFrame>;
export type ErrorFrame = z.output<typeof ErrorFrame>;

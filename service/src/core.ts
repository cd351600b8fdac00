import type { GatewayEvent, Message, ServiceMeta } from '@jabberden/contract';

import { join } from 'node:path';
import { PROTOCOL, SERVER_VERSION } from './config.ts';
import type { EventBus } from './events.ts';
import { TimeIdGenerator } from './ids.ts';
import { PresenceRegistry, WatcherRegistry } from './presence.ts';
import { tokenDigest } from './secrets.ts';
import type { MessageRow, SessionRow, Storage, UserRow } from './storage/types.ts';
import { messageView, type MessageParts } from './views.ts';

/** A session's last activity is written at most this often (HTTP calls and gateway pings). */
export const TOUCH_EVERY_MS = 60_000;

interface CoreOptions {
  name: string;
  publicUrl: string;
  minClientVersion: string;
  dataDir: string;
  /** bytes of uploads one member may keep stored */
  uploadQuotaBytes: number;
  /** voice rooms are offered */
  voice?: boolean;
}

/** Everything the routes and the gateway share. */
export class ServiceCore {
  readonly messageIds: TimeIdGenerator;
  readonly presence = new PresenceRegistry();
  readonly watchers = new WatcherRegistry();
  readonly filesDir: string;
  /** bytes held by uploads still streaming, per member, against the upload quota */
  readonly uploadsHeld = new Map<string, number>();

  constructor(
    readonly storage: Storage,
    readonly bus: EventBus<GatewayEvent>,
    readonly options: CoreOptions,
    readonly now: () => number = Date.now,
  ) {
    this.messageIds = new TimeIdGenerator(now);
    this.filesDir = join(options.dataDir, 'files');
  }

  async init(): Promise<void> {
    this.messageIds.seed(await this.storage.highestMessageId());
  }

  meta(): ServiceMeta {
    return {
      name: this.options.name,
      serverVersion: SERVER_VERSION,
      protocol: PROTOCOL,
      minClientVersion: this.options.minClientVersion,
      publicUrl: this.options.publicUrl,
      features: {
        youtubeSearch: false,
        youtubeComments: false,
        spotifyClientId: null,
        voice: this.options.voice ?? false,
      },
      serverTime: this.now(),
    };
  }

  /** The session and account behind a bearer token, when both are live. */
  async authenticate(token: string): Promise<{ session: SessionRow; user: UserRow } | null> {
    if (token.length === 0 || token.length > 200) return null;
    const session = await this.storage.findSessionByTokenHash(tokenDigest(token));
    if (!session) return null;
    const user = await this.storage.getUser(session.userId);
    if (!user || user.disabled) return null;
    return { session, user };
  }

  /** Full message records for stored rows, with their files, reactions and reply previews. */
  async messageRecords(rows: MessageRow[]): Promise<Message[]> {
    const ids = rows.map((m) => m.id);
    const replyIds = [
      ...new Set(rows.map((m) => m.replyToId).filter((id): id is string => id !== null)),
    ];
    const [files, reactions, replies] = await Promise.all([
      this.storage.filesOfMessages(ids),
      this.storage.reactionsOf(ids),
      this.storage.getMessages(replyIds),
    ]);
    const parts: MessageParts = { files: new Map(), reactions: new Map(), replies: new Map() };
    for (const f of files) {
      if (!f.messageId) continue;
      const list = parts.files.get(f.messageId) ?? [];
      list.push(f);
      parts.files.set(f.messageId, list);
    }
    for (const r of reactions) {
      const list = parts.reactions.get(r.messageId) ?? [];
      list.push(r);
      parts.reactions.set(r.messageId, list);
    }
    for (const m of replies) parts.replies.set(m.id, m);
    return rows.map((m) => messageView(m, parts));
  }

  async messageRecord(row: MessageRow): Promise<Message> {
    const [m] = await this.messageRecords([row]);
    return m!;
  }

  publishAll(event: GatewayEvent): void {
    this.bus.publish({ kind: 'all' }, event);
  }

  publishTo(userIds: string[], event: GatewayEvent): void {
    this.bus.publish({ kind: 'users', userIds }, event);
  }
}

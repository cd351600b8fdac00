import {
  closeCodes,
  ClientFrame,
  compareVersions,
  failureMessages,
  ReadySnapshot,
  realtimeTiming,
  type FailureCode,
  type GatewayEvent,
  type ServiceFrame,
  type VoiceRoom,
} from '@jabberden/contract';
import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer, type RawData } from 'ws';
import { TOUCH_EVERY_MS, type ServiceCore } from '../core.ts';
import type { BusMessage } from '../events.ts';
import { checkAnswer } from '../http/answers.ts';
import { randomId } from '../ids.ts';
import { RateLimiter } from '../ratelimit.ts';
import type { SessionRow, UserRow } from '../storage/types.ts';
import { idleStage, stagesOf } from '../stage/index.ts';
import { channelView, ownUserView, readStateView, userView } from '../views.ts';

interface GatewayTimings {
  identifyTimeoutMs?: number | undefined;
  idleTimeoutMs?: number | undefined;
  serverPingIntervalMs?: number | undefined;
  /** a ready snapshot that fails its record is refused whole (tests) rather than trimmed */
  strictAnswers?: boolean | undefined;
}

/** The voice rooms as the gateway sees them: in the snapshot, and left when a device goes. */
export interface GatewayVoice {
  rooms(): VoiceRoom[];
  /** the session's last ready connection closed */
  sessionGone(sessionId: string): void;
  /** takes an upgrade for a socket of its own; false leaves it */
  handleUpgrade(path: string, request: IncomingMessage, socket: Duplex, head: Buffer): boolean;
}

const MAX_FRAME_BYTES = 64 * 1024;
// A client that cannot keep up is dropped before it holds the service's memory hostage.
const MAX_BUFFERED_BYTES = 8 * 1024 * 1024;
const TYPING_EVERY_MS = 1000;
// A connection's watched stage changes at most this often; what it asks for meanwhile
// is coalesced into the latest value, and only a real change is published.
const WATCH_EVERY_MS = 250;
// Far above what a client sends (a ping every 10 s, typing every 4 s, a watch per
// channel switch): a connection past it is closed.
const FRAME_LIMIT = { max: 100, perMs: 10_000 };

type Phase = 'waiting' | 'identifying' | 'ready' | 'closed';

class Connection {
  readonly id = randomId();
  phase: Phase = 'waiting';
  session: SessionRow | null = null;
  /** when this connection last recorded the session as active */
  touchedAt = 0;
  user: UserRow | null = null;
  /** events that arrived while the snapshot was being built */
  pending: string[] = [];
  identifyTimer: NodeJS.Timeout | null = null;
  idleTimer: NodeJS.Timeout | null = null;
  readonly typingSentAt = new Map<string, number>();
  /** the watch asked for and not yet applied (undefined: none pending) */
  watchWanted: string | null | undefined = undefined;
  watchTimer: NodeJS.Timeout | null = null;
  watchAppliedAt = -Infinity;
  /** frames are handled one after another, so a later frame never overtakes an earlier one */
  work: Promise<void> = Promise.resolve();

  constructor(readonly ws: WebSocket) {}
}

const KNOWN_OPS = new Set(['identify', 'ping', 'typing', 'watch']);

/**
 * The realtime gateway at /gateway: identify, the ready snapshot, pings, typing
 * and watching from the client; events from the bus to every ready connection.
 */
export class GatewayServer {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
  private readonly connections = new Set<Connection>();
  private readonly identifyTimeoutMs: number;
  private readonly idleTimeoutMs: number;
  private readonly pingTimer: NodeJS.Timeout;
  private readonly unsubscribe: () => void;
  private readonly frameLimiter: RateLimiter;
  private readonly strictAnswers: boolean;

  constructor(
    private readonly core: ServiceCore,
    timings: GatewayTimings = {},
    private readonly voice: GatewayVoice | null = null,
  ) {
    this.identifyTimeoutMs = timings.identifyTimeoutMs ?? realtimeTiming.identifyTimeoutMs;
    this.idleTimeoutMs = timings.idleTimeoutMs ?? realtimeTiming.idleTimeoutMs;
    this.strictAnswers = timings.strictAnswers ?? false;
    this.frameLimiter = new RateLimiter(core.now);
    // Transport-level pings keep idle NAT and proxy paths open; the client's own pings keep it un-idle.
    this.pingTimer = setInterval(() => {
      for (const c of this.connections) if (c.ws.readyState === WebSocket.OPEN) c.ws.ping();
    }, timings.serverPingIntervalMs ?? realtimeTiming.serverPingIntervalMs);
    this.pingTimer.unref();
    this.unsubscribe = core.bus.subscribe((m) => this.onBus(m));
  }

  attach(server: Server): void {
    server.on('upgrade', (request: IncomingMessage, socket: Duplex, head: Buffer) => {
      const path = (request.url ?? '').split('?')[0] ?? '';
      if (path !== '/gateway') {
        if (this.voice?.handleUpgrade(path, request, socket, head)) return;
        socket.destroy();
        return;
      }
      this.wss.handleUpgrade(request, socket, head, (ws) => this.onConnection(ws));
    });
  }

  /**
   * Closes every connection with the restart code; clients come back after a short pause.
   * A client that does not answer the closing handshake within the grace is cut off.
   */
  async close(graceMs = 1000): Promise<void> {
    clearInterval(this.pingTimer);
    this.unsubscribe();
    const sockets = [...this.connections].map((c) => c.ws);
    for (const c of [...this.connections])
      this.closeConnection(c, closeCodes.serverRestart, 'De server start opnieuw');
    this.wss.close();
    const open = sockets.filter((ws) => ws.readyState !== ws.CLOSED);
    if (open.length === 0) return;
    await new Promise<void>((resolve) => {
      let left = open.length;
      const done = () => {
        left -= 1;
        if (left === 0) resolve();
      };
      for (const ws of open) ws.once('close', done);
      setTimeout(() => {
        for (const ws of open) ws.terminate();
      }, graceMs).unref();
    });
  }

  get size(): number {
    return this.connections.size;
  }

  /** Whether the session has an identified connection. */
  hasReadySession(sessionId: string): boolean {
    for (const c of this.connections)
      if (c.phase === 'ready' && c.session?.id === sessionId) return true;
    return false;
  }

  private onConnection(ws: WebSocket): void {
    const c = new Connection(ws);
    this.connections.add(c);
    c.identifyTimer = setTimeout(() => {
      if (c.phase === 'waiting')
        this.closeConnection(c, closeCodes.identifyTimeout, 'Geen identify op tijd');
    }, this.identifyTimeoutMs);
    c.idleTimer = setTimeout(
      () => this.closeConnection(c, closeCodes.idle, 'Te lang niets gehoord'),
      this.idleTimeoutMs,
    );
    ws.on('message', (data: RawData, isBinary: boolean) => {
      if (c.phase === 'closed') return;
      if (!this.frameLimiter.take(c.id, FRAME_LIMIT.max, FRAME_LIMIT.perMs).ok) {
        this.closeConnection(c, closeCodes.tooManyFrames, 'Te veel frames');
        return;
      }
      c.idleTimer?.refresh();
      if (isBinary) return;
      const text = data.toString();
      c.work = c.work
        .then(() => (c.phase === 'closed' ? undefined : this.onFrame(c, text)))
        .catch((err: unknown) => {
          console.error('gateway frame failed', err);
          this.closeConnection(c, closeCodes.serverError, 'Serverfout');
        });
    });
    ws.on('close', () => this.onClosed(c));
    ws.on('error', () => this.onClosed(c));
  }

  private async onFrame(c: Connection, text: string): Promise<void> {
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch {
      return; // unparsable text is ignored
    }
    const op =
      typeof value === 'object' && value !== null ? (value as { op?: unknown }).op : undefined;
    // Frames of kinds this service does not know are ignored, so newer clients keep working;
    // a known kind with broken fields is a client fault.
    if (typeof op !== 'string' || !KNOWN_OPS.has(op)) return;
    const parsed = ClientFrame.safeParse(value);
    if (!parsed.success) {
      this.closeConnection(c, closeCodes.badFrame, 'Onleesbaar frame');
      return;
    }
    const frame = parsed.data;
    if (frame.op === 'identify') {
      if (c.phase === 'waiting') await this.identify(c, frame.token, frame.clientVersion);
      return;
    }
    if (c.phase !== 'ready' || !c.user) return;
    switch (frame.op) {
      case 'ping': {
        const now = this.core.now();
        this.send(c, { op: 'pong', t: frame.t, serverTime: now });
        // A session that stays connected is active, also without HTTP calls.
        if (c.session && now - c.touchedAt > TOUCH_EVERY_MS) {
          c.touchedAt = now;
          await this.core.storage.touchSession(c.session.id, now);
        }
        return;
      }
      case 'typing': {
        const now = this.core.now();
        const last = c.typingSentAt.get(frame.channelId) ?? -Infinity;
        if (now - last < TYPING_EVERY_MS) return;
        if (!(await this.core.storage.getChannel(frame.channelId))) return;
        c.typingSentAt.set(frame.channelId, now);
        this.core.publishAll({ type: 'typing', channelId: frame.channelId, userId: c.user.id });
        return;
      }
      case 'watch': {
        this.wantWatch(c, frame.channelId);
        return;
      }
    }
  }

  /** Applies the latest watch asked for at the end of this burst, and at most once per interval. */
  private wantWatch(c: Connection, channelId: string | null): void {
    c.watchWanted = channelId;
    if (c.watchTimer) return;
    const wait = Math.max(0, c.watchAppliedAt + WATCH_EVERY_MS - this.core.now());
    c.watchTimer = setTimeout(() => {
      c.watchTimer = null;
      // In the frame order: a frame that came after this one is handled after it.
      c.work = c.work
        .then(() => this.applyWatch(c))
        .catch((err: unknown) => console.error('gateway watch failed', err));
    }, wait);
  }

  private async applyWatch(c: Connection): Promise<void> {
    const wanted = c.watchWanted;
    c.watchWanted = undefined;
    if (wanted === undefined || c.phase !== 'ready') return;
    c.watchAppliedAt = this.core.now();
    if (wanted !== null && !(await this.core.storage.getChannel(wanted))) return;
    if (c.phase === 'ready') this.setWatch(c, wanted);
  }

  private setWatch(c: Connection, channelId: string | null): void {
    if (!c.user) return;
    for (const ch of this.core.watchers.set(c.id, c.user.id, channelId)) {
      this.core.publishAll({
        type: 'stage.watchers',
        watchers: { channelId: ch, userIds: this.core.watchers.userIds(ch) },
      });
    }
  }

  private refuse(c: Connection, code: FailureCode, message: string, close: number): void {
    this.send(c, { op: 'error', code, message });
    this.closeConnection(c, close, message);
  }

  private async identify(c: Connection, token: string, clientVersion: string): Promise<void> {
    c.phase = 'identifying';
    if (c.identifyTimer) clearTimeout(c.identifyTimer);
    const min = this.core.options.minClientVersion;
    if (compareVersions(clientVersion, min) < 0) {
      this.refuse(
        c,
        'client_outdated',
        `Deze versie van Jabberden is te oud; de server vraagt minstens ${min}.`,
        closeCodes.clientOutdated,
      );
      return;
    }
    const found = await this.core.authenticate(token);
    if (!found) {
      this.refuse(
        c,
        'unauthorized',
        'Je sessie is verlopen. Log opnieuw in.',
        closeCodes.unauthorized,
      );
      return;
    }
    if (c.phase !== 'identifying') return;
    c.session = found.session;
    c.user = found.user;
    const checked = checkAnswer(ReadySnapshot, await this.snapshot(found.user), this.strictAnswers);
    if (c.phase !== 'identifying') return;
    if (!checked.ok) {
      const fields = checked.issues.map((i) => i.path.join('.'));
      console.error(
        `gateway ready: the snapshot does not match its record at ${fields.join(', ')}`,
      );
      this.refuse(c, 'internal', failureMessages.internal, closeCodes.serverError);
      return;
    }
    for (const l of checked.leftOut) {
      console.error(
        `gateway ready: left ${l.element} out of the snapshot: ${l.field}: ${l.message}`,
      );
    }
    this.send(c, { op: 'ready', ready: checked.value as ReadySnapshot });
    c.phase = 'ready';
    for (const text of c.pending) this.sendText(c, text);
    c.pending = [];
    if (this.core.presence.connect(found.user.id)) {
      this.core.publishAll({
        type: 'presence.updated',
        presence: { userId: found.user.id, online: true, lastSeenAt: found.user.lastSeenAt },
      });
    }
    c.touchedAt = this.core.now();
    await this.core.storage.touchSession(found.session.id, c.touchedAt);
  }

  private async snapshot(user: UserRow): Promise<ReadySnapshot> {
    const { storage } = this.core;
    const [users, channels, readStates] = await Promise.all([
      storage.listUsers(),
      storage.listChannels(),
      storage.readStates(user.id),
    ]);
    const me = users.find((u) => u.id === user.id) ?? user;
    const now = this.core.now();
    return {
      me: ownUserView(me),
      users: users.map(userView),
      presence: users.map((u) => ({
        userId: u.id,
        // The account identifying now counts as online already.
        online: u.id === user.id || this.core.presence.isOnline(u.id),
        lastSeenAt: u.lastSeenAt,
      })),
      channels: channels.map(channelView),
      readStates: readStates.map(readStateView),
      voice: this.voice?.rooms() ?? [],
      stages: channels.map(
        (ch) => stagesOf(this.core)?.state(ch) ?? idleStage(ch.id, ch.createdAt),
      ),
      watchers: this.core.watchers
        .channels()
        .map((channelId) => ({ channelId, userIds: this.core.watchers.userIds(channelId) })),
      meta: this.core.meta(),
      serverTime: now,
    };
  }

  private onBus(message: BusMessage<GatewayEvent>): void {
    if (message.type === 'control') {
      const ctl = message.control;
      for (const c of [...this.connections]) {
        const hit =
          ctl.kind === 'sessionsRevoked'
            ? c.session !== null && ctl.sessionIds.includes(c.session.id)
            : c.user !== null && c.user.id === ctl.userId;
        if (hit) this.closeConnection(c, closeCodes.sessionRevoked, 'Deze sessie is beëindigd');
      }
      return;
    }
    const { audience, event } = message;
    // Serialised once, however many connections receive it.
    const text = JSON.stringify({ op: 'event', event } satisfies ServiceFrame);
    const users = audience.kind === 'users' ? new Set(audience.userIds) : null;
    for (const c of this.connections) {
      if (!c.user || (users && !users.has(c.user.id))) continue;
      if (c.phase === 'ready') this.sendText(c, text);
      else if (c.phase === 'identifying') c.pending.push(text);
    }
  }

  private send(c: Connection, frame: ServiceFrame): void {
    this.sendText(c, JSON.stringify(frame));
  }

  private sendText(c: Connection, text: string): void {
    if (c.ws.readyState !== WebSocket.OPEN) return;
    if (c.ws.bufferedAmount > MAX_BUFFERED_BYTES) {
      this.closeConnection(c, 1013, 'Te traag');
      return;
    }
    c.ws.send(text);
  }

  private closeConnection(c: Connection, code: number, reason: string): void {
    if (c.phase === 'closed') return;
    this.onClosed(c);
    if (c.ws.readyState === WebSocket.OPEN || c.ws.readyState === WebSocket.CONNECTING) {
      c.ws.close(code, reason);
      // A peer that never answers the close is cut off.
      setTimeout(() => c.ws.terminate(), 2000).unref();
    }
  }

  private onClosed(c: Connection): void {
    if (c.phase === 'closed') return;
    const wasReady = c.phase === 'ready';
    c.phase = 'closed';
    c.pending = [];
    if (c.identifyTimer) clearTimeout(c.identifyTimer);
    if (c.idleTimer) clearTimeout(c.idleTimer);
    if (c.watchTimer) clearTimeout(c.watchTimer);
    this.connections.delete(c);
    if (!wasReady || !c.user) return;
    this.setWatch(c, null);
    if (c.session && !this.hasReadySession(c.session.id)) this.voice?.sessionGone(c.session.id);
    const user = c.user;
    if (this.core.presence.disconnect(user.id)) {
      const at = this.core.now();
      void this.core.storage
        .updateUser(user.id, { lastSeenAt: at })
        .then(() =>
          this.core.publishAll({
            type: 'presence.updated',
            presence: { userId: user.id, online: false, lastSeenAt: at },
          }),
        )
        .catch((err: unknown) => console.error('presence update failed', err));
    }
  }
}

import {
  MeshClientFrame,
  meshCloseCodes,
  meshSignalLimits,
  meshSignalPath,
  type GatewayEvent,
  type MeshIceServer,
  type MeshServiceFrame,
  type VoiceGrant,
  type VoiceRoom,
  type VoiceSelfState,
} from '@jabberden/contract';
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer, type RawData } from 'ws';
import type { ServiceCore } from '../core.ts';
import { randomId } from '../ids.ts';
import { RateLimiter } from '../ratelimit.ts';
import { newGrantKey, signGrant, verifyGrant } from './grant.ts';
import {
  liveKitRoomName,
  mintLiveKitToken,
  deleteLiveKitRoom,
  removeFromLiveKit,
  type LiveKitSettings,
} from './livekit.ts';

// Who is in which voice room, and, without a media server, the signalling
// socket over which the members of a room negotiate their direct connections.
// A member is in at most one room: a new join ends the earlier one (`duplicate`
// at the other end). The rooms are kept in memory; a restart empties them.

export interface VoiceSettings {
  /** handed to mesh clients; none is needed between members on one machine */
  iceServers: MeshIceServer[];
  /** a LiveKit server carries the rooms when all three are set */
  livekit: LiveKitSettings | null;
  /** signs mesh grants; a fresh random key is used when none is configured */
  signingKey: Buffer | null;
  /** how long a grant admits (default 60 s) */
  grantTtlMs?: number;
}

export const DEFAULT_GRANT_TTL_MS = 60_000;
// A grant taken just before it expired still gets this long to reach the socket.
const UNUSED_GRACE_MS = 5000;
// A socket that sends more than this is not negotiating; the excess is dropped.
const SIGNAL_LIMIT = { max: 600, perMs: 10_000 };

interface Participation {
  userId: string;
  channelId: string;
  sessionId: string;
  jti: string;
  muted: boolean;
  deafened: boolean;
  joinedAt: number;
  socket: WebSocket | null;
  /** a mesh grant that is never used ends its participation */
  unusedTimer: NodeJS.Timeout | null;
}

interface Caller {
  userId: string;
  sessionId: string;
}

export class VoiceService {
  private readonly byUser = new Map<string, Participation>();
  private readonly wss = new WebSocketServer({
    noServer: true,
    maxPayload: meshSignalLimits.frameBytes,
  });
  private readonly sockets = new Set<WebSocket>();
  private readonly key: Buffer;
  private readonly ttlMs: number;
  private readonly limiter: RateLimiter;
  private readonly unsubscribe: () => void;
  /** whether a session has a ready gateway connection; the gateway answers it */
  hasGatewaySession: (sessionId: string) => boolean = () => false;

  constructor(
    private readonly core: ServiceCore,
    private readonly settings: VoiceSettings,
  ) {
    this.key = settings.signingKey ?? newGrantKey();
    this.ttlMs = settings.grantTtlMs ?? DEFAULT_GRANT_TTL_MS;
    this.limiter = new RateLimiter(core.now);
    this.unsubscribe = core.bus.subscribe((m) => {
      if (m.type === 'event' && m.event.type === 'channel.deleted')
        this.roomDeleted(m.event.channelId);
    });
  }

  get usesLiveKit(): boolean {
    return this.settings.livekit !== null;
  }

  rooms(): VoiceRoom[] {
    const ids = new Set([...this.byUser.values()].map((p) => p.channelId));
    return [...ids].sort().map((id) => this.room(id));
  }

  room(channelId: string): VoiceRoom {
    const participants = [...this.byUser.values()]
      .filter((p) => p.channelId === channelId)
      .sort((a, b) => a.joinedAt - b.joinedAt || (a.userId < b.userId ? -1 : 1))
      .map((p) => ({
        userId: p.userId,
        muted: p.muted,
        deafened: p.deafened,
        joinedAt: p.joinedAt,
      }));
    return { channelId, participants };
  }

  channelOf(userId: string): string | null {
    return this.byUser.get(userId)?.channelId ?? null;
  }

  /** Admits a member to a channel's room (the channel is known to exist). */
  async join(
    caller: Caller,
    channelId: string,
    self: VoiceSelfState,
    serviceUrl: string,
  ): Promise<VoiceGrant> {
    const jti = randomId();
    const now = this.core.now();
    const livekit = this.settings.livekit;
    // Minted before anything changes, so a failure leaves the member where they were.
    const token = livekit
      ? await mintLiveKitToken(livekit, caller.userId, channelId, Math.ceil(this.ttlMs / 1000))
      : signGrant(this.key, { sub: caller.userId, room: channelId, jti, exp: now + this.ttlMs });
    const earlier = this.byUser.get(caller.userId);
    if (earlier) this.end(earlier, meshCloseCodes.duplicate, 'Elders meegedaan');
    const p: Participation = {
      userId: caller.userId,
      channelId,
      sessionId: caller.sessionId,
      jti,
      muted: self.muted || self.deafened,
      deafened: self.deafened,
      joinedAt: now,
      socket: null,
      unusedTimer: null,
    };
    this.byUser.set(caller.userId, p);
    if (!livekit) {
      p.unusedTimer = setTimeout(
        () => {
          if (this.byUser.get(p.userId) === p && p.socket === null) this.leave(p);
        },
        this.ttlMs + Math.min(UNUSED_GRACE_MS, this.ttlMs),
      );
      p.unusedTimer.unref();
    }
    if (earlier && earlier.channelId !== channelId) this.publishRoom(earlier.channelId);
    this.publishRoom(channelId);
    if (livekit) return { url: livekit.url, token, room: liveKitRoomName(channelId) };
    return { url: meshUrl(serviceUrl), token, room: channelId };
  }

  /** The member's mute and deafen; nothing changes outside a room. */
  setSelfState(userId: string, self: VoiceSelfState): void {
    const p = this.byUser.get(userId);
    if (!p) return;
    const muted = self.muted || self.deafened;
    if (p.muted === muted && p.deafened === self.deafened) return;
    p.muted = muted;
    p.deafened = self.deafened;
    this.publishRoom(p.channelId);
  }

  /** The session's last gateway connection went: its member leaves the room. */
  sessionGone(sessionId: string): void {
    for (const p of [...this.byUser.values()]) {
      if (p.sessionId !== sessionId) continue;
      this.leave(p, meshCloseCodes.removed, 'Niet meer verbonden');
      // On a media server the member would otherwise go on hearing the room unlisted.
      const livekit = this.settings.livekit;
      if (livekit)
        removeFromLiveKit(livekit, p.userId, p.channelId).catch(
          mediaServerFailed('taking a member out'),
        );
    }
  }

  /** Takes the upgrade when it is for the signalling socket. */
  handleUpgrade(path: string, request: IncomingMessage, socket: Duplex, head: Buffer): boolean {
    if (path !== meshSignalPath || this.usesLiveKit) return false;
    this.wss.handleUpgrade(request, socket, head, (ws) => this.onSocket(ws));
    return true;
  }

  close(): void {
    this.unsubscribe();
    for (const p of this.byUser.values()) if (p.unusedTimer) clearTimeout(p.unusedTimer);
    this.byUser.clear();
    for (const ws of this.sockets) ws.terminate();
    this.wss.close();
  }

  private onSocket(ws: WebSocket): void {
    this.sockets.add(ws);
    const id = randomId();
    let me: Participation | null = null;
    const hello = setTimeout(
      () => ws.close(meshCloseCodes.helloTimeout, 'Geen hello op tijd'),
      meshSignalLimits.helloTimeoutMs,
    );
    hello.unref();
    ws.on('message', (data: RawData, isBinary: boolean) => {
      if (isBinary || !this.limiter.take(id, SIGNAL_LIMIT.max, SIGNAL_LIMIT.perMs).ok) return;
      let value: unknown;
      try {
        value = JSON.parse(data.toString());
      } catch {
        return;
      }
      const parsed = MeshClientFrame.safeParse(value);
      // Frames that match no record are dropped; the socket stays.
      if (!parsed.success) return;
      const frame = parsed.data;
      if (frame.op === 'hello') {
        if (me) return;
        clearTimeout(hello);
        me = this.admit(ws, frame.token);
        return;
      }
      if (!me || this.byUser.get(me.userId) !== me) return;
      const target = this.byUser.get(frame.to);
      // Only between two connected members of the same room.
      if (!target || target === me || target.channelId !== me.channelId || !target.socket) return;
      send(target.socket, { op: 'signal', from: me.userId, data: frame.data });
    });
    ws.on('close', () => {
      clearTimeout(hello);
      this.sockets.delete(ws);
      if (me && this.byUser.get(me.userId) === me && me.socket === ws) this.leave(me);
    });
    ws.on('error', () => ws.terminate());
  }

  private admit(ws: WebSocket, token: string): Participation | null {
    const checked = verifyGrant(this.key, token, this.core.now());
    const p = checked.ok ? this.byUser.get(checked.claims.sub) : undefined;
    // The grant must be this member's current join, for this room, and not used before.
    if (
      !checked.ok ||
      !p ||
      p.jti !== checked.claims.jti ||
      p.channelId !== checked.claims.room ||
      p.socket !== null
    ) {
      ws.close(meshCloseCodes.refused, 'Toegang geweigerd');
      return null;
    }
    p.socket = ws;
    if (p.unusedTimer) clearTimeout(p.unusedTimer);
    p.unusedTimer = null;
    const peers = this.connectedIn(p.channelId).filter((o) => o !== p);
    send(ws, {
      op: 'welcome',
      self: p.userId,
      room: p.channelId,
      peers: peers.map((o) => o.userId),
      iceServers: this.settings.iceServers,
    });
    for (const o of peers) send(o.socket!, { op: 'peer', userId: p.userId });
    return p;
  }

  private connectedIn(channelId: string): Participation[] {
    return [...this.byUser.values()].filter((o) => o.channelId === channelId && o.socket);
  }

  /** Ends a participation without telling the room's list (the caller does). */
  private end(p: Participation, code?: number, reason?: string): void {
    if (this.byUser.get(p.userId) === p) this.byUser.delete(p.userId);
    if (p.unusedTimer) clearTimeout(p.unusedTimer);
    p.unusedTimer = null;
    const socket = p.socket;
    p.socket = null;
    if (!socket) return;
    for (const o of this.connectedIn(p.channelId))
      send(o.socket!, { op: 'peerGone', userId: p.userId });
    if (socket.readyState === WebSocket.OPEN || socket.readyState === WebSocket.CONNECTING)
      socket.close(code ?? 1000, reason);
  }

  private leave(p: Participation, code?: number, reason?: string): void {
    this.end(p, code, reason);
    this.publishRoom(p.channelId);
  }

  private roomDeleted(channelId: string): void {
    let held = false;
    for (const p of [...this.byUser.values()]) {
      if (p.channelId !== channelId) continue;
      held = true;
      this.end(p, meshCloseCodes.roomDeleted, 'Kamer opgeheven');
    }
    const livekit = this.settings.livekit;
    if (livekit && held)
      deleteLiveKitRoom(livekit, channelId).catch(mediaServerFailed('closing a room'));
  }

  private publishRoom(channelId: string): void {
    const event: GatewayEvent = { type: 'voice.updated', voice: this.room(channelId) };
    this.core.publishAll(event);
  }
}

/** A failed call to the media server's API; "not there (any more)" is the outcome wanted anyway. */
function mediaServerFailed(what: string) {
  return (error: unknown) => {
    const status = (error as { status?: unknown } | null)?.status;
    if (status !== 404) console.error(`voice: ${what} on LiveKit failed`, error);
  };
}

function send(ws: WebSocket, frame: MeshServiceFrame): void {
  if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(frame));
}

/** The signalling socket's address on the service's public address. */
export function meshUrl(serviceUrl: string): string {
  const u = new URL(serviceUrl);
  const scheme = u.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${u.host}${meshSignalPath}`;
}

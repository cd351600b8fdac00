import {
  clientCloseCodes,
  closeCodes,
  gatewayUrl,
  readServiceFrame,
  realtimeTiming,
  type ClientFrameInput,
  type EventOf,
  type EventType,
  type GatewayEvent,
  type ReadySnapshot,
} from '@jabberden/contract';
import { log } from '../log.ts';
import type { GatewayCloseReason, GatewayPort, GatewayStatus } from '../seams.ts';
import { ServerClock } from './clock.ts';

/** The part of a WebSocket the client uses; a browser WebSocket fits as it is. */
export interface GatewaySocket {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  send(data: string): void;
  close(code?: number): void;
}

interface GatewayConfig {
  serverUrl: string;
  token: string;
  clientVersion: string;
  /** Makes the socket for an address; a real WebSocket by default. */
  createSocket?: (url: string) => GatewaySocket;
  /** Numbers in [0, 1) for the retry pauses; Math.random by default. */
  random?: () => number;
}

/** The client's own wait for `ready` after `identify`; longer than the service's identify limit. */
const READY_WAIT_MS = 10_000;
const SOCKET_OPEN = 1;
const SOCKET_CONNECTING = 0;
/** What a close without a code reports (the browser's "no status received"). */
const NO_CODE = 1005;

/** The pause before the next attempt, in ms. */
function retryPause(attempt: number, closeCode: number, random: number): number {
  if (closeCode === closeCodes.serverRestart) return 1000 + random * 2000;
  const n = Math.min(30_000, 500 * 2 ** attempt);
  return n / 2 + (random * n) / 2;
}

/** Why a close ends the session for good, or null when it only calls for a retry. */
function closeReason(code: number, lastError: string | null): GatewayCloseReason | null {
  if (code === closeCodes.sessionRevoked) return 'revoked';
  if (code === closeCodes.unauthorized) return 'unauthorized';
  if (code === closeCodes.clientOutdated) return 'outdated';
  if (lastError === 'unauthorized') return 'unauthorized';
  if (lastError === 'client_outdated') return 'outdated';
  return null;
}

type Timer = ReturnType<typeof setTimeout>;

const defaultSocket = (url: string): GatewaySocket =>
  new WebSocket(url) as unknown as GatewaySocket;

function detach(socket: GatewaySocket): void {
  socket.onopen = null;
  socket.onmessage = null;
  socket.onclose = null;
  // A socket closed while still connecting may report an error afterwards; swallow it.
  socket.onerror = () => {};
}

function guard(run: () => void): void {
  try {
    run();
  } catch (error) {
    log.error('gateway: a subscriber failed', error);
  }
}

/**
 * The page's one connection to the service's gateway: identifies, keeps the
 * connection alive, estimates the service clock, reconnects with growing
 * pauses and hands snapshots, events and status changes to its subscribers.
 */
export class GatewayClient implements GatewayPort<ReadySnapshot> {
  private config: GatewayConfig | null = null;
  private socket: GatewaySocket | null = null;
  private current: GatewayStatus = { state: 'idle' };
  private attempt = 0;
  private lastError: string | null = null;
  private watched: string | null = null;
  private announced: string | null = null;
  private watchFlushQueued = false;
  private readyTimer: Timer | null = null;
  private pingTimer: Timer | null = null;
  private retryTimer: Timer | null = null;
  private pings = 0;
  private readonly clock = new ServerClock();

  private readonly typed = new Map<string, Set<(event: GatewayEvent) => void>>();
  private readonly anyHandlers = new Set<(event: GatewayEvent) => void>();
  private readonly readyHandlers = new Set<(snapshot: ReadySnapshot) => void>();
  private readonly statusHandlers = new Set<(status: GatewayStatus) => void>();

  start(config: GatewayConfig): void {
    this.teardown();
    this.config = config;
    this.attempt = 0;
    this.clock.reset();
    this.connect();
  }

  stop(): void {
    this.config = null;
    this.watched = null;
    this.teardown();
    this.setStatus({ state: 'idle' });
  }

  retryNow(): void {
    if (this.current.state !== 'waiting') return;
    this.clearTimer('retryTimer');
    this.connect();
  }

  sendTyping(channelId: string): void {
    if (this.current.state !== 'ready') return;
    this.send({ op: 'typing', channelId });
  }

  /** Records the watched stage; calls within one task coalesce into at most one `watch`. */
  setWatching(channelId: string | null): void {
    this.watched = channelId;
    if (this.watchFlushQueued) return;
    this.watchFlushQueued = true;
    queueMicrotask(() => {
      this.watchFlushQueued = false;
      if (this.current.state === 'ready' && this.watched !== this.announced) this.announce();
    });
  }

  on<T extends EventType>(type: T, handler: (event: EventOf<T>) => void): () => void {
    let set = this.typed.get(type);
    if (!set) this.typed.set(type, (set = new Set()));
    const h = handler as (event: GatewayEvent) => void;
    set.add(h);
    return () => void set.delete(h);
  }

  onAny(handler: (event: GatewayEvent) => void): () => void {
    this.anyHandlers.add(handler);
    return () => void this.anyHandlers.delete(handler);
  }

  onReady(handler: (snapshot: ReadySnapshot) => void): () => void {
    this.readyHandlers.add(handler);
    return () => void this.readyHandlers.delete(handler);
  }

  onStatus(handler: (status: GatewayStatus) => void): () => void {
    this.statusHandlers.add(handler);
    return () => void this.statusHandlers.delete(handler);
  }

  /** The service clock: local time plus the estimated offset, in ms. */
  serverNow(): number {
    return this.clock.now(Date.now());
  }

  /** The shortest measured round trip, or null before the first pong. */
  latency(): number | null {
    return this.clock.latency;
  }

  get watching(): string | null {
    return this.watched;
  }

  get status(): GatewayStatus {
    return this.current;
  }

  // --- connection -------------------------------------------------------

  private connect(): void {
    const config = this.config;
    if (!config) return;
    this.dropSocket();
    this.clearTimer('readyTimer');
    this.clearTimer('pingTimer');
    this.lastError = null;
    this.setStatus({ state: 'connecting', attempt: this.attempt });

    let socket: GatewaySocket;
    try {
      const url = gatewayUrl(config.serverUrl);
      if (url === null) throw new Error(`not a service origin: ${config.serverUrl}`);
      socket = (config.createSocket ?? defaultSocket)(url);
    } catch (error) {
      log.warn('gateway: could not open a connection', error);
      this.handleClose(NO_CODE);
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.send({ op: 'identify', token: config.token, clientVersion: config.clientVersion });
      this.readyTimer = setTimeout(() => this.readyWaitExpired(), READY_WAIT_MS);
    };
    socket.onmessage = (event) => {
      if (this.socket === socket) this.receive(event.data);
    };
    socket.onclose = (event) => {
      if (this.socket === socket)
        this.handleClose(typeof event.code === 'number' ? event.code : NO_CODE);
    };
    // Errors are always followed by a close, which is where they are handled.
    socket.onerror = () => {};
  }

  private readyWaitExpired(): void {
    this.readyTimer = null;
    this.dropSocket(clientCloseCodes.readyTimeout);
    this.handleClose(NO_CODE);
  }

  private receive(data: unknown): void {
    const frame = readServiceFrame(data);
    if (frame === null) return;
    switch (frame.op) {
      case 'ready':
        this.onReadyFrame(frame.ready);
        break;
      case 'pong':
        this.clock.add(frame.t, Date.now(), frame.serverTime);
        break;
      case 'event':
        this.dispatch(frame.event);
        break;
      case 'error':
        this.lastError = frame.code;
        break;
    }
  }

  private onReadyFrame(snapshot: ReadySnapshot): void {
    this.clearTimer('readyTimer');
    this.attempt = 0;
    this.clock.markReconnected();
    this.setStatus({ state: 'ready' });
    this.announced = null;
    if (this.watched !== null) this.announce();
    for (const h of [...this.readyHandlers]) guard(() => h(snapshot));
    // A subscriber may have stopped or restarted the client meanwhile.
    if (this.current.state !== 'ready') return;
    this.pings = 0;
    this.clearTimer('pingTimer');
    this.ping();
  }

  private ping(): void {
    this.pingTimer = null;
    this.send({ op: 'ping', t: Date.now() });
    this.pings += 1;
    const next =
      this.pings < realtimeTiming.clockBurst
        ? realtimeTiming.clockBurstSpacingMs
        : realtimeTiming.pingIntervalMs;
    this.pingTimer = setTimeout(() => this.ping(), next);
  }

  private dispatch(event: GatewayEvent): void {
    const typed = this.typed.get(event.type);
    if (typed) for (const h of [...typed]) guard(() => h(event));
    for (const h of [...this.anyHandlers]) guard(() => h(event));
  }

  private announce(): void {
    this.announced = this.watched;
    this.send({ op: 'watch', channelId: this.watched });
  }

  private handleClose(code: number): void {
    if (this.socket) detach(this.socket);
    this.socket = null;
    this.clearTimer('retryTimer');
    this.clearTimer('readyTimer');
    this.clearTimer('pingTimer');
    const reason = closeReason(code, this.lastError);
    if (reason !== null) {
      this.setStatus({ state: 'closed', reason });
      return;
    }
    this.scheduleRetry(code);
  }

  private scheduleRetry(code: number): void {
    const config = this.config;
    if (!config) return;
    const pause = retryPause(this.attempt, code, (config.random ?? Math.random)());
    this.attempt += 1;
    this.setStatus({ state: 'waiting', attempt: this.attempt, retryAt: Date.now() + pause });
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.connect();
    }, pause);
  }

  private send(frame: ClientFrameInput): void {
    const socket = this.socket;
    if (!socket || socket.readyState !== SOCKET_OPEN) return;
    try {
      socket.send(JSON.stringify(frame));
    } catch (error) {
      log.warn('gateway: a frame could not be sent', error);
    }
  }

  /** Detaches the current socket and closes it (1000 unless told otherwise). */
  private dropSocket(code: number = clientCloseCodes.normal): void {
    const socket = this.socket;
    if (!socket) return;
    this.socket = null;
    detach(socket);
    if (socket.readyState === SOCKET_OPEN || socket.readyState === SOCKET_CONNECTING) {
      try {
        socket.close(code);
      } catch {
        // already going away
      }
    }
  }

  private teardown(): void {
    this.clearTimer('retryTimer');
    this.clearTimer('readyTimer');
    this.clearTimer('pingTimer');
    this.dropSocket();
  }

  private clearTimer(name: 'readyTimer' | 'pingTimer' | 'retryTimer'): void {
    const timer = this[name];
    if (timer !== null) clearTimeout(timer);
    this[name] = null;
  }

  private setStatus(status: GatewayStatus): void {
    this.current = status;
    for (const h of [...this.statusHandlers]) guard(() => h(status));
  }
}

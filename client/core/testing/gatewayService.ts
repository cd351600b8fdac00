// A WebSocket server in the test process that speaks the gateway's frames,
// for tests of the gateway client and what hangs off it.
import type { ReadySnapshot } from '@jabberden/contract';
import type { AddressInfo } from 'node:net';
import { WebSocket, WebSocketServer, type RawData } from 'ws';
import { snapshot } from '@jabberden/contract/testing';
import type { GatewaySocket } from '../gateway/client.ts';

// Real time for waiting on sockets; the client's own timers are faked.
export const realSetTimeout = globalThis.setTimeout;
export const sleep = (ms: number) => new Promise<void>((r) => realSetTimeout(r, ms));

export async function until(check: () => boolean, what: string, ms = 3000): Promise<void> {
  const end = performance.now() + ms;
  while (!check()) {
    if (performance.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(3);
  }
}

export type Frame = Record<string, unknown> & { op: string };

interface Conn {
  ws: WebSocket;
  frames: Frame[];
  closedWith: number | null;
  send(frame: unknown): void;
}

/** Answers identify with ready and ping with pong, unless a test says otherwise. */
interface Behaviour {
  onIdentify: (conn: Conn) => void;
  /** Service time for a pong; null holds the ping for the test to answer. */
  pongTime: ((t: number) => number) | null;
}

export class TestService {
  readonly conns: Conn[] = [];
  behaviour: Behaviour;
  private constructor(
    private readonly wss: WebSocketServer,
    readonly origin: string,
    public ready: ReadySnapshot,
  ) {
    this.behaviour = {
      onIdentify: (c) => c.send({ op: 'ready', ready: this.ready }),
      pongTime: (t) => t,
    };
    wss.on('connection', (ws) => {
      const conn: Conn = {
        ws,
        frames: [],
        closedWith: null,
        send: (frame) => ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame)),
      };
      this.conns.push(conn);
      ws.on('close', (code) => (conn.closedWith = code));
      ws.on('message', (data: RawData) => {
        const frame = JSON.parse(String(data)) as Frame;
        conn.frames.push(frame);
        if (frame.op === 'identify') this.behaviour.onIdentify(conn);
        if (frame.op === 'ping' && this.behaviour.pongTime) {
          conn.send({
            op: 'pong',
            t: frame.t,
            serverTime: this.behaviour.pongTime(frame.t as number),
          });
        }
      });
    });
  }

  static async start(): Promise<TestService> {
    const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
    await new Promise<void>((r) => wss.once('listening', () => r()));
    const { port } = wss.address() as AddressInfo;
    return new TestService(wss, `http://127.0.0.1:${port}`, snapshot());
  }

  get last(): Conn {
    const c = this.conns.at(-1);
    if (!c) throw new Error('no connection yet');
    return c;
  }

  framesOf(op: string, conn = this.conns.at(-1)): Frame[] {
    return conn?.frames.filter((f) => f.op === op) ?? [];
  }

  async close(): Promise<void> {
    for (const c of this.conns) c.ws.terminate();
    await new Promise<void>((r) => this.wss.close(() => r()));
  }
}

export const socketFor = (url: string): GatewaySocket =>
  new WebSocket(url) as unknown as GatewaySocket;

// The gateway client against a real WebSocket server in the test process.
import type { GatewayEvent, ReadySnapshot } from '@jabberden/contract';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GatewayStatus } from '../seams.ts';
import { GatewayClient } from './client.ts';
import { realSetTimeout, sleep, socketFor, TestService, until } from '../testing/gatewayService.ts';

let service: TestService;
let client: GatewayClient;
let statuses: GatewayStatus[];

function startClient(random = () => 0.5, origin = service.origin) {
  client.start({
    serverUrl: origin,
    token: 'tok-1',
    clientVersion: '0.6.0',
    createSocket: socketFor,
    random,
  });
}

const state = () => client.status.state;

let markers = 0;
/** Resolves once everything the service sent before reached the client (frames keep their order). */
async function delivered(): Promise<void> {
  const want = markers + 1;
  service.last.send({ op: 'event', event: { type: 'dumpert.synced', episodes: want } });
  await until(() => markers >= want, 'the marker event');
}

beforeEach(async () => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
  });
  vi.setSystemTime(1_767_000_000_000);
  service = await TestService.start();
  client = new GatewayClient();
  statuses = [];
  markers = 0;
  client.onStatus((s) => statuses.push(s));
  client.on('dumpert.synced', (e) => (markers = Math.max(markers, e.episodes)));
});

afterEach(async () => {
  client.stop();
  await service.close();
  vi.useRealTimers();
});

describe('identify and ready', () => {
  it('identifies first, hands out the snapshot and pings in a burst, then every 10 s', async () => {
    const snapshots: ReadySnapshot[] = [];
    client.onReady((s) => snapshots.push(s));
    const t0 = Date.now();
    startClient();
    expect(statuses).toEqual([{ state: 'connecting', attempt: 0 }]);
    await until(() => state() === 'ready', 'ready');

    expect(service.last.frames[0]).toEqual({
      op: 'identify',
      token: 'tok-1',
      clientVersion: '0.6.0',
    });
    expect(snapshots).toEqual([service.ready]);
    expect(statuses.map((s) => s.state)).toEqual(['connecting', 'ready']);

    for (let i = 0; i < 4; i++) vi.advanceTimersByTime(250);
    vi.advanceTimersByTime(10_000);
    await until(() => service.framesOf('ping').length === 6, 'six pings');
    expect(service.framesOf('ping').map((f) => (f.t as number) - t0)).toEqual([
      0, 250, 500, 750, 1000, 11_000,
    ]);
  });

  it('gives up waiting for ready after 10 s: closes with 4000 and retries', async () => {
    service.behaviour.onIdentify = () => {};
    startClient(() => 0);
    await until(() => service.framesOf('identify').length === 1, 'identify');
    vi.advanceTimersByTime(9_999);
    expect(state()).toBe('connecting');
    vi.advanceTimersByTime(1);
    expect(client.status).toEqual({ state: 'waiting', attempt: 1, retryAt: Date.now() + 250 });
    await until(() => service.last.closedWith !== null, 'the close');
    expect(service.last.closedWith).toBe(4000);
  });

  it('ignores frames it does not know and keeps the connection', async () => {
    const seen: GatewayEvent[] = [];
    client.onAny((e) => seen.push(e));
    startClient();
    await until(() => state() === 'ready', 'ready');
    const conn = service.last;
    conn.send({ op: 'hello', what: 'nieuw' });
    conn.send({ op: 'event', event: { type: 'channel.exploded', channelId: 'c1' } });
    conn.send({ op: 'event', event: { type: 'typing', channelId: 'c1' } }); // no userId
    conn.send('{dit is geen json');
    conn.ws.send(Buffer.from([1, 2, 3]), { binary: true });
    conn.send({ op: 'event', event: { type: 'typing', channelId: 'c1', userId: 'u2' } });
    await until(() => seen.length === 1, 'the good event');
    expect(seen).toEqual([{ type: 'typing', channelId: 'c1', userId: 'u2' }]);
    expect(state()).toBe('ready');
    expect(conn.closedWith).toBeNull();
  });

  it('calls typed subscribers before any-event ones and survives a failing subscriber', async () => {
    const order: string[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    client.onAny(() => order.push('any'));
    client.on('typing', () => {
      throw new Error('stuk');
    });
    client.on('typing', (e) => order.push(`typing ${e.userId}`));
    startClient();
    await until(() => state() === 'ready', 'ready');
    service.last.send({ op: 'event', event: { type: 'typing', channelId: 'c1', userId: 'u2' } });
    await until(() => order.length === 2, 'both subscribers');
    expect(order).toEqual(['typing u2', 'any']);
    expect(error).toHaveBeenCalledWith('gateway: a subscriber failed', expect.any(Error));
    error.mockRestore();
  });
});

describe('service clock', () => {
  const SKEW = 93_000; // the service runs a minute and a half ahead

  async function readyWithHeldPongs() {
    service.behaviour.pongTime = null;
    startClient();
    await until(
      () => state() === 'ready' && service.framesOf('ping').length === 1,
      'ready and a ping',
    );
  }

  /** Answers the latest ping after `rtt` ms, the service's clock read `serverAt` ms after the ping left. */
  async function answer(rtt: number, serverAt = rtt / 2, skew = SKEW) {
    const ping = service.framesOf('ping').at(-1)!;
    const sentAt = ping.t as number;
    vi.setSystemTime(sentAt + rtt);
    service.last.send({ op: 'pong', t: sentAt, serverTime: sentAt + skew + serverAt });
    await delivered();
  }

  it('uses the offset of the shortest round trip and drops useless ones', async () => {
    await readyWithHeldPongs();
    expect(client.serverNow()).toBe(Date.now());
    expect(client.latency()).toBeNull();

    // 120 ms round trip, the service answered late in it: offset off by 40 ms.
    await answer(120, 100);
    expect(client.latency()).toBe(120);
    expect(client.serverNow() - Date.now()).toBe(SKEW + 40);

    // 20 ms round trip, answered in the middle: the true skew.
    vi.advanceTimersByTime(250);
    await until(() => service.framesOf('ping').length === 2, 'second ping');
    await answer(20);
    expect(client.latency()).toBe(20);
    expect(client.serverNow() - Date.now()).toBe(SKEW);

    // A longer round trip afterwards does not displace it.
    vi.advanceTimersByTime(250);
    await until(() => service.framesOf('ping').length === 3, 'third ping');
    await answer(300, 0);
    expect(client.serverNow() - Date.now()).toBe(SKEW);

    // A 40 s round trip and one from the future are not used at all.
    const t = Date.now();
    service.last.send({ op: 'pong', t: t - 40_000, serverTime: t + SKEW - 10_000 });
    service.last.send({ op: 'pong', t: t + 5_000, serverTime: t + 5 * SKEW });
    await delivered();
    expect(client.latency()).toBe(20);
    expect(client.serverNow() - Date.now()).toBe(SKEW);
  });

  it('keeps the old offset across a reconnect until the new connection gives a sample', async () => {
    await readyWithHeldPongs();
    await answer(10);
    expect(client.serverNow() - Date.now()).toBe(SKEW);

    service.last.ws.close(1011);
    await until(() => state() === 'waiting', 'waiting');
    const first = service.last;
    vi.advanceTimersByTime(1_000);
    await until(
      () => state() === 'ready' && service.last !== first && service.framesOf('ping').length === 1,
      'ready again',
    );
    expect(client.serverNow() - Date.now()).toBe(SKEW);

    // The new connection's sample replaces the old, although its round trip is longer.
    await answer(50, 25, -7_000);
    expect(client.latency()).toBe(50);
    expect(client.serverNow() - Date.now()).toBe(-7_000);
  });
});

describe('reconnecting', () => {
  /** Each connection is closed by the service with `code` right after identify. */
  function refuseWith(code: number, errorCode?: string) {
    service.behaviour.onIdentify = (c) => {
      if (errorCode) c.send({ op: 'error', code: errorCode, message: 'nee' });
      c.ws.close(code);
    };
  }

  async function nextWait(attempt: number): Promise<number> {
    await until(
      () => client.status.state === 'waiting' && client.status.attempt === attempt,
      `waiting #${attempt}`,
    );
    const s = client.status as Extract<GatewayStatus, { state: 'waiting' }>;
    return s.retryAt - Date.now();
  }

  it.each([
    ['the smallest share', 0, [250, 500, 1000, 2000, 4000, 8000, 15_000, 15_000]],
    ['the largest share', 0.999_999, [500, 1000, 2000, 4000, 8000, 16_000, 30_000, 30_000]],
  ])(
    'pauses grow from 250 ms up to 30 s with %s, and a ready resets them',
    async (_name, share, pauses) => {
      refuseWith(1011);
      startClient(() => share);
      const seen: number[] = [];
      for (let attempt = 1; attempt <= pauses.length; attempt++) {
        const pause = await nextWait(attempt);
        seen.push(Math.round(pause));
        expect(statuses.at(-2)).toEqual({ state: 'connecting', attempt: attempt - 1 });
        vi.advanceTimersByTime(pause);
      }
      expect(seen).toEqual(pauses);

      // A success resets the counter: the next failure waits the shortest pause again.
      service.behaviour.onIdentify = (c) => c.send({ op: 'ready', ready: service.ready });
      await until(() => state() === 'ready', 'ready');
      service.last.ws.close(4006);
      expect(Math.round(await nextWait(1))).toBe(pauses[0]);
    },
  );

  it('waits 1 to 3 s after a service restart, whatever the attempt counter', async () => {
    refuseWith(1011);
    startClient(() => 0);
    for (let attempt = 1; attempt <= 5; attempt++) vi.advanceTimersByTime(await nextWait(attempt));
    refuseWith(1012);
    expect(await nextWait(6)).toBe(1000);
    client.start({
      serverUrl: service.origin,
      token: 't',
      clientVersion: '0.6.0',
      createSocket: socketFor,
      random: () => 0.999_999,
    });
    expect(Math.round(await nextWait(1))).toBe(3000);
  });

  it('retries without a service at all, and retryNow skips the pause', async () => {
    await service.close();
    startClient(() => 0.5, service.origin);
    const pause = await nextWait(1);
    expect(pause).toBe(375);
    client.retryNow();
    expect(client.status).toEqual({ state: 'connecting', attempt: 1 });
    await nextWait(2);
  });

  it('sends nothing and raises nothing while waiting', async () => {
    refuseWith(4004);
    startClient();
    await nextWait(1);
    expect(() => client.sendTyping('c1')).not.toThrow();
    client.retryNow();
    await nextWait(2);
    expect(service.conns.flatMap((c) => c.frames).filter((f) => f.op === 'typing')).toEqual([]);
  });

  it.each([
    [4001, undefined, { state: 'closed', reason: 'unauthorized' }],
    [4002, undefined, { state: 'closed', reason: 'outdated' }],
    [4005, undefined, { state: 'closed', reason: 'revoked' }],
    [4003, undefined, 'waiting'],
    [4004, undefined, 'waiting'],
    [4006, undefined, 'waiting'],
    [1011, undefined, 'waiting'],
    [1012, undefined, 'waiting'],
    [4000, 'unauthorized', { state: 'closed', reason: 'unauthorized' }],
    [1011, 'client_outdated', { state: 'closed', reason: 'outdated' }],
    [1011, 'rate_limited', 'waiting'],
  ] as const)('a close with %i after error %s gives %j', async (code, errorCode, expected) => {
    refuseWith(code, errorCode);
    startClient();
    await until(() => state() === 'waiting' || state() === 'closed', 'the reaction');
    if (expected === 'waiting') {
      expect(client.status.state).toBe('waiting');
    } else {
      expect(client.status).toEqual(expected);
      // No retry is scheduled.
      vi.advanceTimersByTime(60_000);
      await sleep(20);
      expect(service.conns).toHaveLength(1);
      expect(client.status).toEqual(expected);
    }
  });

  it.each([
    ['unauthorized', { state: 'closed', reason: 'unauthorized' }],
    ['client_outdated', { state: 'closed', reason: 'outdated' }],
    ['internal', { state: 'waiting' }],
  ] as const)(
    'an error frame %s followed by an abnormal close (1006) gives %j',
    async (errorCode, expected) => {
      service.behaviour.onIdentify = (c) => {
        c.send({ op: 'error', code: errorCode, message: 'nee' });
        // Let the frame leave before the connection is torn down without a close frame.
        realSetTimeout(() => c.ws.terminate(), 20);
      };
      startClient();
      await until(() => state() === 'waiting' || state() === 'closed', 'the reaction');
      expect(client.status).toMatchObject(expected);
    },
  );

  it('forgets the last error on a new connection', async () => {
    let first = true;
    service.behaviour.onIdentify = (c) => {
      if (first) c.send({ op: 'error', code: 'internal', message: 'even niet' });
      first = false;
      c.ws.close(1011);
    };
    startClient(() => 0);
    vi.advanceTimersByTime(await nextWait(1));
    await nextWait(2);
    expect(service.conns).toHaveLength(2);
  });

  it('stops with 1000 and goes idle', async () => {
    startClient();
    await until(() => state() === 'ready', 'ready');
    client.stop();
    expect(client.status).toEqual({ state: 'idle' });
    await until(() => service.last.closedWith !== null, 'the close');
    expect(service.last.closedWith).toBe(1000);
    vi.advanceTimersByTime(60_000);
    await sleep(20);
    expect(service.conns).toHaveLength(1);
  });
});

describe('watching a stage', () => {
  it('coalesces calls within one task, skips the value already sent and re-announces after ready', async () => {
    client.setWatching('c1');
    startClient(() => 0);
    await until(
      () => state() === 'ready' && service.framesOf('watch').length === 1,
      'the first watch',
    );
    expect(service.framesOf('watch')).toEqual([{ op: 'watch', channelId: 'c1' }]);

    client.setWatching('c2');
    client.setWatching(null);
    client.setWatching('c3');
    client.setWatching('c1'); // back to what was sent: nothing to say
    await sleep(30);
    expect(service.framesOf('watch')).toHaveLength(1);

    client.setWatching('c2');
    client.setWatching('c3');
    await until(() => service.framesOf('watch').length === 2, 'the second watch');
    await sleep(30);
    expect(service.framesOf('watch')).toEqual([
      { op: 'watch', channelId: 'c1' },
      { op: 'watch', channelId: 'c3' },
    ]);

    const before = service.last;
    before.ws.close(4006);
    await until(() => state() === 'waiting', 'waiting');
    vi.advanceTimersByTime(250);
    await until(
      () => service.last !== before && service.framesOf('watch').length === 1,
      'the watch after ready',
    );
    expect(service.framesOf('watch')).toEqual([{ op: 'watch', channelId: 'c3' }]);
    expect(client.watching).toBe('c3');
  });

  it('sends typing only while ready', async () => {
    startClient();
    client.sendTyping('c1');
    await until(() => state() === 'ready', 'ready');
    client.sendTyping('c2');
    await until(() => service.framesOf('typing').length === 1, 'typing');
    expect(service.framesOf('typing')).toEqual([{ op: 'typing', channelId: 'c2' }]);
  });
});

// Gateway fan-out under load: 200 clients connected at once, one message posted
// every 10 ms for 10 s. Reports delivered events per second and the time from
// post to delivery at every client (percentiles over all message x client pairs).
// Loopback only; the service runs in its own process, started by the e2e fixture.
import WebSocket from 'ws';
import { startService } from '../e2e/fixtures/service.ts';

const CLIENTS = Number(process.env.BENCH_CLIENTS ?? 200);
const INTERVAL_MS = 10;
const DURATION_MS = Number(process.env.BENCH_DURATION_MS ?? 10_000);
const HARD_LIMIT_MS = DURATION_MS + 30_000;

const guard = setTimeout(() => {
  console.error('bench: gave up (hard time limit)');
  process.exit(1);
}, HARD_LIMIT_MS);

const service = await startService({ rateLimits: false });
try {
  const login = await fetch(`${service.url}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ username: service.owner.username, password: service.owner.password }),
  });
  const { token } = (await login.json()) as { token: string };
  const channels = (await (await fetch(`${service.url}/api/channels`, { headers: { authorization: `Bearer ${token}` } })).json()) as {
    channels: Array<{ id: string }>;
  };
  const channelId = channels.channels[0]!.id;

  const postedAt = new Map<string, number>();
  const latencies: number[] = [];
  let delivered = 0;
  let lastDelivery = 0;
  const gateway = service.url.replace(/^http/, 'ws') + '/gateway';

  const sockets = await Promise.all(
    Array.from(
      { length: CLIENTS },
      () =>
        new Promise<WebSocket>((resolve, reject) => {
          const ws = new WebSocket(gateway);
          ws.on('error', reject);
          ws.on('open', () => ws.send(JSON.stringify({ op: 'identify', token, clientVersion: '0.6.0' })));
          ws.on('message', (data) => {
            const now = performance.now();
            const frame = JSON.parse(data.toString()) as { op: string; event?: { type: string; message?: { nonce: string | null } } };
            if (frame.op === 'ready') resolve(ws);
            else if (frame.op === 'event' && frame.event?.type === 'message.created') {
              const at = postedAt.get(frame.event.message?.nonce ?? '');
              if (at === undefined) return;
              latencies.push(now - at);
              delivered++;
              lastDelivery = now;
            }
          });
        }),
    ),
  );
  // Keep the connections un-idle for the whole run.
  const pings = setInterval(() => {
    for (const ws of sockets) ws.send(JSON.stringify({ op: 'ping', t: Date.now() }));
  }, 5000);

  let sent = 0;
  let failed = 0;
  const start = performance.now();
  await new Promise<void>((done) => {
    const timer = setInterval(() => {
      if (performance.now() - start >= DURATION_MS) {
        clearInterval(timer);
        done();
        return;
      }
      const nonce = `b${sent++}`;
      postedAt.set(nonce, performance.now());
      fetch(`${service.url}/api/channels/${channelId}/messages`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ content: `bench ${nonce}`, nonce }),
      })
        .then((r) => {
          if (!r.ok) failed++;
          return r.arrayBuffer();
        })
        .catch(() => failed++);
    }, INTERVAL_MS);
  });
  // Let the last deliveries arrive.
  const expected = sent * CLIENTS;
  const waitUntil = performance.now() + 10_000;
  while (delivered < expected - failed * CLIENTS && performance.now() < waitUntil) await new Promise((r) => setTimeout(r, 50));
  clearInterval(pings);

  latencies.sort((a, b) => a - b);
  const pct = (p: number) => latencies[Math.min(latencies.length - 1, Math.floor((p / 100) * latencies.length))] ?? NaN;
  const seconds = (lastDelivery - start) / 1000;
  console.log(`clients                 ${CLIENTS}`);
  console.log(`messages posted         ${sent} (${failed} failed), one per ${INTERVAL_MS} ms for ${DURATION_MS / 1000} s`);
  console.log(`events delivered        ${delivered} of ${expected}`);
  console.log(`delivered events/s      ${(delivered / seconds).toFixed(0)}`);
  console.log(`post -> delivery p50    ${pct(50).toFixed(1)} ms`);
  console.log(`post -> delivery p99    ${pct(99).toFixed(1)} ms`);
  console.log(`post -> delivery max    ${(latencies[latencies.length - 1] ?? NaN).toFixed(1)} ms`);
  for (const ws of sockets) ws.close(1000);
} finally {
  await service.stop();
  clearTimeout(guard);
}

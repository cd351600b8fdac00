// Gateway fan-out under load: 200 clients connected at once, one message posted
// every 10 ms for 10 s. Reports delivered events per second and the time from
// post to delivery at every client (percentiles over all message x client pairs).
// Loopback only. The service runs in its own process (started by the e2e
// fixture); the clients run in worker threads so that their own parsing does not
// delay the poster or each other more than a set of real clients would.
import { Worker } from 'node:worker_threads';

const CLIENTS = Number(process.env.BENCH_CLIENTS ?? 200);
const WORKERS = 4;
const INTERVAL_MS = 10;
const DURATION_MS = Number(process.env.BENCH_DURATION_MS ?? 10_000);

/** Milliseconds on a clock shared by every thread of this process. */
const clock = () => performance.timeOrigin + performance.now();

interface WorkerInput {
  gateway: string;
  token: string;
  count: number;
}

type WorkerMessage =
  { kind: 'ready' } | { kind: 'done'; delivered: Array<[nonce: string, at: number]> };

async function main(): Promise<void> {
  const { startService } = await import('../e2e/fixtures/service.ts');
  const guard = setTimeout(() => {
    console.error('bench: gave up (hard time limit)');
    process.exit(1);
  }, DURATION_MS + 60_000);

  // Limits off: one account posts a hundred messages a second here.
  const service = await startService({ rateLimits: false });
  const workers: Worker[] = [];
  try {
    const login = await fetch(`${service.url}/api/auth/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ username: service.owner.username, password: service.owner.password }),
    });
    const { token } = (await login.json()) as { token: string };
    const list = (await (
      await fetch(`${service.url}/api/channels`, { headers: { authorization: `Bearer ${token}` } })
    ).json()) as {
      channels: Array<{ id: string }>;
    };
    const channelId = list.channels[0]!.id;
    const gateway = service.url.replace(/^http/, 'ws') + '/gateway';

    const results: Array<Promise<Array<[string, number]>>> = [];
    const ready: Array<Promise<void>> = [];
    for (let i = 0; i < WORKERS; i++) {
      const count = Math.floor(CLIENTS / WORKERS) + (i < CLIENTS % WORKERS ? 1 : 0);
      const w = new Worker(new URL('./service-gateway-clients.mjs', import.meta.url), {
        workerData: { gateway, token, count } satisfies WorkerInput,
      });
      workers.push(w);
      ready.push(
        new Promise((res, rej) => {
          w.once('error', rej);
          w.once('message', () => res());
        }),
      );
      results.push(
        new Promise((res) =>
          w.on('message', (m: WorkerMessage) => m.kind === 'done' && res(m.delivered)),
        ),
      );
    }
    await Promise.all(ready);

    const postedAt = new Map<string, number>();
    let sent = 0;
    let failed = 0;
    const inFlight: Array<Promise<unknown>> = [];
    const start = clock();
    await new Promise<void>((done) => {
      const timer = setInterval(() => {
        if (clock() - start >= DURATION_MS) {
          clearInterval(timer);
          done();
          return;
        }
        const nonce = `b${sent++}`;
        postedAt.set(nonce, clock());
        inFlight.push(
          fetch(`${service.url}/api/channels/${channelId}/messages`, {
            method: 'POST',
            headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
            body: JSON.stringify({ content: `bench ${nonce}`, nonce }),
          })
            .then((r) => {
              if (!r.ok) failed++;
              return r.arrayBuffer();
            })
            .catch(() => failed++),
        );
      }, INTERVAL_MS);
    });
    await Promise.all(inFlight);
    await new Promise((r) => setTimeout(r, 1000)); // the last deliveries
    for (const w of workers) w.postMessage('stop');
    const delivered = (await Promise.all(results)).flat();

    const latencies: number[] = [];
    let last = start;
    for (const [nonce, at] of delivered) {
      const posted = postedAt.get(nonce);
      if (posted === undefined) continue;
      latencies.push(at - posted);
      if (at > last) last = at;
    }
    latencies.sort((a, b) => a - b);
    const pct = (p: number) =>
      latencies[Math.min(latencies.length - 1, Math.floor((p / 100) * latencies.length))] ?? NaN;
    const expected = (sent - failed) * CLIENTS;
    console.log(`clients                 ${CLIENTS} (in ${WORKERS} worker threads)`);
    console.log(
      `messages posted         ${sent} (${failed} failed), one every ${INTERVAL_MS} ms for ${DURATION_MS / 1000} s`,
    );
    console.log(`events delivered        ${latencies.length} of ${expected}`);
    console.log(
      `delivered events/s      ${(latencies.length / ((last - start) / 1000)).toFixed(0)}`,
    );
    console.log(`post -> delivery p50    ${pct(50).toFixed(1)} ms`);
    console.log(`post -> delivery p99    ${pct(99).toFixed(1)} ms`);
    console.log(
      `post -> delivery max    ${(latencies[latencies.length - 1] ?? NaN).toFixed(1)} ms`,
    );
  } finally {
    await Promise.all(workers.map((w) => w.terminate()));
    await service.stop();
    clearTimeout(guard);
  }
}

await main();

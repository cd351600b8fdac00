// Stage sync between two members: both watch one channel's stage in headless Chromium while a
// Dumpert stream (made with ffmpeg, served by a stand-in Dumpert over HTTPS) plays, and their
// pictures' positions are compared at the same wall-clock instants for 60 s from the start,
// and again for 60 s after a shared seek. The anchor is two bare pages with hls.js alone, both
// seeked to one position at one wall-clock instant, measured the same way in the same run.
import { copyFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const MEASURE_MS = Number(process.env.BENCH_MEASURE_MS ?? 60_000);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 10_000);
const GOAL_P99_MS = 50;
const GOAL_RATIO = 3;
const ITEM = '4242_0badc0de';

const round = (v: number) => (Number.isFinite(v) ? v.toFixed(1) : String(v));

async function main(): Promise<void> {
  const { startService } = await import('../e2e/fixtures/service.ts');
  const { startDumpertStandIn, makeHlsStream, standInBrowserArgs } = await import(
    '../e2e/fixtures/dumpert/standin.ts'
  );
  const { installVideoProbe, samplePositions, syncError } =
    await import('../e2e/fixtures/dumpert/sync.ts');
  const guard = setTimeout(() => {
    console.error('bench: gave up (hard time limit)');
    process.exit(1);
  }, 15 * 60_000);

  const seconds = Math.ceil((2 * (SETTLE_MS + MEASURE_MS)) / 1000) + 60;
  const dumpert = await startDumpertStandIn();
  const stream = makeHlsStream(dumpert, { seconds, path: 'dmp/stream/bench' });
  dumpert.addItem({ id: ITEM, title: 'Testbeeld', duration: seconds, stream });
  // The bare pages come from the media host itself, with the HLS library beside them.
  const require = createRequire(join(process.cwd(), 'client/package.json'));
  copyFileSync(require.resolve('hls.js/dist/hls.min.js'), join(dumpert.mediaDir, 'hls.min.js'));
  const service = await startService({
    seedDemo: true,
    rateLimits: false,
    dumpertApi: dumpert.apiUrl,
  });
  let browser: Browser | null = null;
  try {
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: [
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
        '--allow-loopback-in-peer-connection',
        ...standInBrowserArgs(dumpert),
      ],
    });
    const newContext = async () => {
      const context = await browser!.newContext({
        viewport: { width: 1280, height: 800 },
        locale: 'nl-NL',
      });
      // The functions handed to the page are compiled here with a naming helper the page lacks.
      await context.addInitScript({ content: 'window.__name = (f) => f;' });
      return context;
    };

    // --- two members on the stage ------------------------------------------------------
    const post = async (path: string, token: string | null, body: unknown) => {
      const r = await fetch(`${service.url}${path}`, {
        method: 'POST',
        headers: {
          'content-type': 'application/json',
          ...(token ? { authorization: `Bearer ${token}` } : {}),
        },
        body: JSON.stringify(body),
      });
      if (!r.ok) throw new Error(`${path}: ${r.status} ${await r.text()}`);
      return r.json() as Promise<Record<string, any>>; // eslint-disable-line @typescript-eslint/no-explicit-any
    };
    const members: { context: BrowserContext; page: Page; token: string }[] = [];
    for (const username of ['anna', 'bram']) {
      const account = service.accounts.find((a) => a.username === username)!;
      const { token } = await post('/api/auth/login', null, {
        username,
        password: account.password,
      });
      const context = await newContext();
      await installVideoProbe(context);
      await context.addInitScript(
        (t) => localStorage.setItem('jabberden.secret.session.token', t),
        token,
      );
      const page = await context.newPage();
      await page.goto(`${service.url}/`);
      // Opening the channel joins its voice room, and so its stage.
      await page
        .getByRole('navigation', { name: 'Kanalen' })
        .getByRole('link', { name: 'algemeen' })
        .click();
      members.push({ context, page, token });
    }
    const channels = (await (
      await fetch(`${service.url}/api/channels`, {
        headers: { authorization: `Bearer ${members[0]!.token}` },
      })
    ).json()) as { channels: { id: string; name: string }[] };
    const channelId = channels.channels.find((c) => c.name === 'algemeen')!.id;
    // Both in the room: each sees the other there.
    await waitFor(
      async () => {
        const rooms = await Promise.all(
          members.map((m) =>
            m.page.getByRole('list', { name: 'Spraak in #algemeen' }).getByRole('listitem').count(),
          ),
        );
        return rooms.every((n) => n >= 2);
      },
      60_000,
      'both members in the voice room',
    );
    const started = await post(`/api/channels/${channelId}/stage`, members[0]!.token, {
      type: 'play',
      media: { source: 'dumpert', sourceId: ITEM },
    });
    await waitFor(
      async () =>
        (await Promise.all(members.map((m) => samplePositions(m.page, 100)))).every(
          (s) => s.length > 0 && s.at(-1)!.playing,
        ),
      60_000,
      'both stage players playing',
    );
    await sleep(SETTLE_MS);
    const [sa, sb] = await Promise.all(members.map((m) => samplePositions(m.page, MEASURE_MS)));
    const stage = syncError(sa!, sb!);
    // A shared seek: both players, already playing once, seek and start at one instant.
    const seekTo = Math.round((sa!.at(-1)?.pos ?? 0) + 5000);
    await post(`/api/channels/${channelId}/stage`, members[1]!.token, {
      type: 'seek',
      itemId: (started.current as { id: string }).id,
      positionMs: seekTo,
    });
    await waitFor(
      async () =>
        (await Promise.all(members.map((m) => samplePositions(m.page, 100)))).every(
          (s) => s.length > 0 && s.at(-1)!.playing && s.at(-1)!.pos >= seekTo,
        ),
      60_000,
      'both stage players playing after the seek',
    );
    await sleep(Math.min(SETTLE_MS, 5000));
    const [ka, kb] = await Promise.all(members.map((m) => samplePositions(m.page, MEASURE_MS)));
    const afterSeek = syncError(ka!, kb!);
    for (const m of members) await m.context.close();

    // --- two bare pages -----------------------------------------------------------------
    const pageHtml = `<!doctype html><meta charset="utf-8"><video data-bare playsinline></video>
<script src="/hls.min.js"></script>
<script>
  const video = document.querySelector('video');
  const hls = new Hls();
  hls.loadSource(${JSON.stringify(stream)});
  hls.attachMedia(video);
  window.ready = new Promise((r) => video.addEventListener('canplay', () => r(), { once: true }));
  window.startAt = (wallMs, positionMs) =>
    setTimeout(() => {
      video.currentTime = positionMs / 1000;
      video.play();
    }, wallMs - (performance.timeOrigin + performance.now()));
</script>`;
    const { writeFileSync } = await import('node:fs');
    writeFileSync(join(dumpert.mediaDir, 'bare.html'), pageHtml);
    const bare: Page[] = [];
    for (let i = 0; i < 2; i++) {
      const context = await newContext();
      const page = await context.newPage();
      await page.goto(`${dumpert.mediaOrigin}/bare.html`);
      await page.evaluate(() => (window as unknown as { ready: Promise<void> }).ready);
      bare.push(page);
    }
    const at = Date.now() + 2000;
    await Promise.all(
      bare.map((p) =>
        p.evaluate(
          ([wall, pos]) =>
            (window as unknown as { startAt(w: number, p: number): void }).startAt(wall, pos),
          [at, 5000] as const,
        ),
      ),
    );
    await sleep(2000 + SETTLE_MS);
    const [ba, bb] = await Promise.all(
      bare.map((p) => samplePositions(p, MEASURE_MS, 'video[data-bare]')),
    );
    const anchor = syncError(ba!, bb!);

    const bound = Math.min(GOAL_P99_MS, GOAL_RATIO * anchor.p99);
    const line = (name: string, e: typeof stage) =>
      `  ${name.padEnd(22)} p50 ${round(e.p50)} ms  p99 ${round(e.p99)} ms  max ${round(e.max)} ms  (${e.n} instants)`;
    console.log(
      `stage sync over ${MEASURE_MS / 1000} s, two members (element player, native HLS):`,
    );
    console.log(line('jabberden, start', stage));
    console.log(line('jabberden, after seek', afterSeek));
    console.log(line('bare pair (hls.js)', anchor));
    console.log(
      `  ratio p99 jabberden / bare: start ${round(stage.p99 / anchor.p99)}, after seek ${round(afterSeek.p99 / anchor.p99)}`,
    );
    for (const [name, e] of [
      ['start', stage],
      ['after seek', afterSeek],
    ] as const)
      console.log(
        `  goal p99 <= ${GOAL_P99_MS} ms and <= ${GOAL_RATIO} x bare (${round(GOAL_RATIO * anchor.p99)} ms), ${name}: ${e.p99 <= bound ? 'met' : 'NOT met'}`,
      );
  } finally {
    clearTimeout(guard);
    await browser?.close();
    await service.stop();
    await dumpert.stop();
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check: () => Promise<boolean>, ms: number, what: string): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check().catch(() => false)) return;
    await sleep(250);
  }
  throw new Error(`bench: timed out waiting for ${what}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

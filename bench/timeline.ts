// Scrolls a channel's timeline from the newest message to the very first one, in
// headless Chromium against a development service, while older pages load as the
// list reaches its top. Frame times come from requestAnimationFrame, the heap from
// the engine's precise memory figures (after a collection, before and after).
import { chromium } from 'playwright-core';

const MESSAGES = Number(process.env.BENCH_MESSAGES ?? 10_000);
/** Pixels scrolled per frame: about 12,000 px/s at 60 frames per second. */
const STEP_PX = Number(process.env.BENCH_STEP_PX ?? 200);

const WORDS =
  'podium film avond kijken lachen morgen vanavond geluid muziek nummer liedje kanaal spraak zin koffie'.split(' ');

/** A message body of mixed size and markup, the same for every run. */
function body(i: number): string {
  const words = (n: number) => Array.from({ length: n }, (_, k) => WORDS[(i * 7 + k * 3) % WORDS.length]).join(' ');
  switch (i % 10) {
    case 0:
      return `${words(60)}\n\n${words(40)}`;
    case 1:
      return '```\n' + Array.from({ length: 6 }, (_, k) => `regel ${k}: ${words(5)}`).join('\n') + '\n```';
    case 2:
      return `> ${words(20)}\n${words(8)}`;
    case 3:
      return `**${words(3)}** en _${words(4)}_ met ||${words(3)}|| en \`code\``;
    case 4:
      return `Kijk eens: https://example.com/${i} ${words(6)}`;
    default:
      return words(3 + (i % 17));
  }
}

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}

async function main(): Promise<void> {
  const { startService } = await import('../e2e/fixtures/service.ts');
  const service = await startService({ rateLimits: false });
  const guard = setTimeout(() => {
    console.error('bench: gave up (hard time limit)');
    process.exit(1);
  }, 15 * 60_000);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    // The fake microphone: opening the channel joins its voice room, as for a member.
    args: [
      '--enable-precise-memory-info',
      '--js-flags=--expose-gc',
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
    ],
  });
  try {
    const post = (path: string, token: string | null, payload: unknown) =>
      fetch(`${service.url}${path}`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
        body: JSON.stringify(payload),
      }).then(async (r) => {
        if (!r.ok) throw new Error(`${path}: ${r.status} ${await r.text()}`);
        return r.json() as Promise<Record<string, unknown>>;
      });
    const { token } = (await post('/api/auth/login', null, {
      username: service.owner.username,
      password: service.owner.password,
    })) as { token: string };
    const channel = (await post('/api/channels', token, { name: 'archief', topic: '' })) as { id: string };
    const seedStart = performance.now();
    for (let i = 0; i < MESSAGES; i += 50)
      await Promise.all(
        Array.from({ length: Math.min(50, MESSAGES - i) }, (_, k) =>
          post(`/api/channels/${channel.id}/messages`, token, { content: body(i + k) }),
        ),
      );
    const seedMs = performance.now() - seedStart;

    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'nl-NL' });
    // The functions handed to the page are compiled here with a naming helper the page lacks.
    await context.addInitScript({ content: 'window.__name = (f) => f;' });
    await context.addInitScript((t) => localStorage.setItem('jabberden.secret.session.token', t), token);
    const page = await context.newPage();
    await page.goto(`${service.url}/#/c/${channel.id}`);
    const scroller = page.locator('[data-virtuoso-scroller]').first();
    await scroller.waitFor({ timeout: 30_000 });
    await page.waitForTimeout(1000);

    const heap = () =>
      page.evaluate(() => {
        (globalThis as { gc?: () => void }).gc?.();
        return (performance as unknown as { memory: { usedJSHeapSize: number } }).memory.usedJSHeapSize;
      });
    const heapBefore = await heap();
    // Long tasks tell the page's own work apart from frames the machine was late with.
    await page.evaluate(() => {
      const w = window as unknown as { longTasks: number[] };
      w.longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) w.longTasks.push(e.duration);
      }).observe({ type: 'longtask' });
    });

    // Scrolls up a step every frame until the channel's first message is on screen.
    const frames = await page.evaluate(
      ({ step }) =>
        new Promise<number[]>((resolve, reject) => {
          const el = document.querySelector<HTMLElement>('[data-virtuoso-scroller]')!;
          const times: number[] = [];
          let last = performance.now();
          let stuck = 0;
          const limit = performance.now() + 10 * 60_000;
          const tick = (now: number) => {
            times.push(now - last);
            last = now;
            const before = el.scrollTop;
            el.scrollTop = Math.max(0, before - step);
            // At the top with the intro shown there is nothing older left.
            const intro = document.querySelector('[data-timeline-start]');
            if (el.scrollTop === 0 && intro) return resolve(times.slice(1));
            stuck = el.scrollTop === before ? stuck + 1 : 0;
            if (now > limit || stuck > 600) return reject(new Error(`stopped at ${el.scrollTop}`));
            requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        }),
      { step: STEP_PX },
    );
    const heapAfter = await heap();
    const longTasks = await page.evaluate(() => (window as unknown as { longTasks: number[] }).longTasks);
    const rendered = await page.locator('.tl-row-wrap').count();

    const sorted = [...frames].sort((a, b) => a - b);
    const fps = (ms: number) => 1000 / ms;
    console.log(`timeline scroll: ${MESSAGES} messages (seeded in ${(seedMs / 1000).toFixed(1)} s), ${frames.length} frames, ${STEP_PX} px a frame`);
    console.log(`  frames per second: median ${fps(quantile(sorted, 0.5)).toFixed(1)}, p5 ${fps(quantile(sorted, 0.95)).toFixed(1)}`);
    console.log(`  longest frame: ${sorted[sorted.length - 1]!.toFixed(1)} ms; over 50 ms: ${frames.filter((f) => f > 50).length}`);
    console.log(
      `  long tasks of the page: ${longTasks.length}, longest ${longTasks.length ? Math.max(...longTasks).toFixed(1) : 0} ms`,
    );
    console.log(`  JS heap: before ${(heapBefore / 2 ** 20).toFixed(1)} MB, after ${(heapAfter / 2 ** 20).toFixed(1)} MB, growth ${((heapAfter - heapBefore) / 2 ** 20).toFixed(1)} MB`);
    console.log(`  rows in the page at the end: ${rendered}`);
    console.log('  goal: median >= 58 fps, no frame over 50 ms, heap growth under 20 MB');
  } finally {
    await browser.close();
    await service.stop();
    clearTimeout(guard);
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});

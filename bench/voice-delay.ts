// Mouth-to-ear delay on loopback in headless Chromium: from a beep's onset in the track a page
// sends to its onset in what the other page plays, for two members in a channel's voice room of
// a development service (the client's own room, pipeline and audio engine), and, in the same
// run, for a bare page pair joined by two plain RTCPeerConnections.
//
// The fake microphone beeps a few times a second. Each page taps the track it sends and the
// signal that reaches its audio output with a small audio processor, which notes the context time
// of every onset (a sample at or above the threshold after a quiet stretch); the page turns that
// into its output clock (getOutputTimestamp) and the shared time line (timeOrigin + now), so the
// two sides compare. Both directions of each pair count.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const SECONDS = Number(process.env.BENCH_SECONDS ?? 15);
/**
 * Fresh connections for each round, room and bare pair in turn: a receiver's jitter buffer
 * settles at a level of its own per connection, so one connection each says little.
 */
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 4);
/** A received onset later than this after a sent one belongs to no beep of this side. */
const MATCH_MS = 400;
const GOAL_RATIO = 1.2;
const GOAL_P50_MS = 80;

const ARGS = [
  '--use-fake-ui-for-media-stream',
  '--use-fake-device-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
];

/**
 * Runs in every page before its own scripts. `__onsets.sent` and `__onsets.heard` collect the
 * shared-clock times (ms) of onsets in the track the page sends (the last one handed to a sender)
 * and in what reaches any audio context's output.
 */
const TAP_SCRIPT = `(() => {
  const THRESHOLD = 0.05;
  const QUIET_S = 0.12;
  const processor = 'class OnsetTap extends AudioWorkletProcessor {' +
    'constructor() { super(); this.quiet = 1e9; }' +
    'process(inputs) {' +
    '  const ch = inputs[0] && inputs[0][0];' +
    '  if (!ch) { this.quiet += 128; return true; }' +
    '  for (let i = 0; i < ch.length; i++) {' +
    '    if (Math.abs(ch[i]) >= ' + THRESHOLD + ') {' +
    '      if (this.quiet >= ' + QUIET_S + ' * sampleRate) this.port.postMessage(currentTime + i / sampleRate);' +
    '      this.quiet = 0;' +
    '    } else this.quiet++;' +
    '  }' +
    '  return true;' +
    '} }' +
    'registerProcessor("onset-tap", OnsetTap);';
  const moduleUrl = URL.createObjectURL(new Blob([processor], { type: 'text/javascript' }));
  const onsets = (window.__onsets = { sent: [], heard: [] });
  const taps = new WeakMap();
  const connect = AudioNode.prototype.connect;
  const shared = (ctx, t) => {
    const stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    const perf = stamp && stamp.performanceTime > 0
      ? stamp.performanceTime + (t - stamp.contextTime) * 1000
      : performance.now() - (ctx.currentTime - t) * 1000;
    return performance.timeOrigin + perf;
  };
  const tapOf = (ctx, list) => {
    let tap = taps.get(ctx);
    if (!tap) {
      tap = ctx.audioWorklet.addModule(moduleUrl).then(() => {
        const node = new AudioWorkletNode(ctx, 'onset-tap', { numberOfOutputs: 0 });
        node.port.onmessage = (e) => list.push(shared(ctx, e.data));
        return node;
      });
      taps.set(ctx, tap);
    }
    return tap;
  };
  AudioNode.prototype.connect = function (destination, ...rest) {
    const out = connect.call(this, destination, ...rest);
    if (destination instanceof AudioDestinationNode) {
      const from = this;
      tapOf(destination.context, onsets.heard).then((tap) => connect.call(from, tap));
    }
    return out;
  };
  let sendCtx = null;
  let sendSource = null;
  const tapSent = (track) => {
    if (!track || track.kind !== 'audio') return;
    sendCtx = sendCtx || new AudioContext({ latencyHint: 'interactive', sampleRate: 48000 });
    const ctx = sendCtx;
    ctx.resume().catch(() => {});
    if (sendSource) sendSource.disconnect();
    const source = (sendSource = ctx.createMediaStreamSource(new MediaStream([track])));
    tapOf(ctx, onsets.sent).then((tap) => connect.call(source, tap));
  };
  const replaceTrack = RTCRtpSender.prototype.replaceTrack;
  RTCRtpSender.prototype.replaceTrack = function (track) {
    tapSent(track);
    return replaceTrack.call(this, track);
  };
  const addTrack = RTCPeerConnection.prototype.addTrack;
  RTCPeerConnection.prototype.addTrack = function (track, ...streams) {
    tapSent(track);
    return addTrack.call(this, track, ...streams);
  };
})();`;

interface Onsets {
  sent: number[];
  heard: number[];
}

const onsetsOf = (page: Page) =>
  page.evaluate(() => (window as unknown as { __onsets: Onsets }).__onsets);

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}

/** Delays from each onset the sender sent to the first one the receiver played after it. */
function delays(sender: Onsets, receiver: Onsets, from: number, to: number) {
  const heard = [...receiver.heard].sort((a, b) => a - b);
  const out: number[] = [];
  let missed = 0;
  for (const s of sender.sent) {
    if (s < from || s > to) continue;
    const r = heard.find((h) => h > s && h <= s + MATCH_MS);
    if (r === undefined) missed++;
    else out.push(r - s);
  }
  return { out, missed };
}

/** Lets both pages run for the measuring time once both hear each other, then reads them. */
async function measure(a: Page, b: Page, label: string) {
  const end = Date.now() + 60_000;
  for (;;) {
    const [oa, ob] = await Promise.all([onsetsOf(a), onsetsOf(b)]);
    if (oa.heard.length > 2 && ob.heard.length > 2 && oa.sent.length > 2 && ob.sent.length > 2)
      break;
    if (Date.now() > end)
      throw new Error(
        `${label}: no sound after 60 s (sent ${oa.sent.length}/${ob.sent.length}, heard ${oa.heard.length}/${ob.heard.length})`,
      );
    await new Promise((r) => setTimeout(r, 250));
  }
  // The clock the pages share: both read it at the same moment.
  const from = await a.evaluate(() => performance.timeOrigin + performance.now());
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const to = (await a.evaluate(() => performance.timeOrigin + performance.now())) - MATCH_MS;
  const [oa, ob] = await Promise.all([onsetsOf(a), onsetsOf(b)]);
  const ab = delays(oa, ob, from, to);
  const ba = delays(ob, oa, from, to);
  const out = [...ab.out, ...ba.out];
  if (out.length === 0) throw new Error(`${label}: no onset matched`);
  return { out, missed: ab.missed + ba.missed };
}

interface Pooled {
  all: number[];
  missed: number;
  rounds: number[];
}

function pool(into: Pooled, r: { out: number[]; missed: number }) {
  into.all.push(...r.out);
  into.missed += r.missed;
  into.rounds.push(
    quantile(
      [...r.out].sort((x, y) => x - y),
      0.5,
    ),
  );
}

function summary(p: Pooled) {
  const all = [...p.all].sort((x, y) => x - y);
  return { p50: quantile(all, 0.5), p99: quantile(all, 0.99), min: all[0]!, count: all.length };
}

async function context(browser: Browser): Promise<BrowserContext> {
  // The processor's module is a blob: the client's page policy does not list it.
  const ctx = await browser.newContext({ locale: 'nl-NL', bypassCSP: true });
  // The functions handed to the page are compiled here with a naming helper the page lacks.
  await ctx.addInitScript({ content: 'window.__name = (f) => f;' });
  await ctx.addInitScript({ content: TAP_SCRIPT });
  return ctx;
}

/** Two plain peers, one per page, each sending its microphone and playing what it receives. */
async function barePair(browser: Browser, origin: string) {
  const pages: Page[] = [];
  for (let i = 0; i < 2; i++) {
    const page = await (await context(browser)).newPage();
    // Any page of the loopback origin is a secure context; this one is empty.
    await page.route(`${origin}/bare`, (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bare</title>' }),
    );
    await page.goto(`${origin}/bare`);
    await page.evaluate(async () => {
      const w = window as unknown as { pc: RTCPeerConnection };
      const mic = await navigator.mediaDevices.getUserMedia({ audio: true });
      const pc = (w.pc = new RTCPeerConnection());
      const ctx = new AudioContext({ latencyHint: 'interactive', sampleRate: 48000 });
      pc.ontrack = (e) => {
        const stream = new MediaStream([e.track]);
        // A received stream only plays into the graph while an element holds it too.
        const element = new Audio();
        element.muted = true;
        element.srcObject = stream;
        void element.play().catch(() => {});
        ctx.createMediaStreamSource(stream).connect(ctx.destination);
      };
      (window as unknown as { mic: MediaStreamTrack }).mic = mic.getAudioTracks()[0]!;
    });
    pages.push(page);
  }
  const [a, b] = pages as [Page, Page];
  const gathered = (page: Page, sdp: string | null) =>
    page.evaluate(async (remote) => {
      const { pc, mic } = window as unknown as { pc: RTCPeerConnection; mic: MediaStreamTrack };
      // The offering side makes the one audio line; the answering side sends on it as well.
      if (!remote)
        await pc.addTransceiver('audio', { direction: 'sendrecv' }).sender.replaceTrack(mic);
      if (remote)
        await pc.setRemoteDescription({
          type: pc.localDescription ? 'answer' : 'offer',
          sdp: remote,
        });
      if (remote && pc.signalingState === 'have-remote-offer') {
        const line = pc.getTransceivers()[0]!;
        line.direction = 'sendrecv';
        await line.sender.replaceTrack(mic);
      }
      if (!pc.localDescription || pc.signalingState === 'have-remote-offer') {
        await pc.setLocalDescription(remote ? await pc.createAnswer() : await pc.createOffer());
        await new Promise<void>((resolve) => {
          if (pc.iceGatheringState === 'complete') return resolve();
          pc.addEventListener('icegatheringstatechange', () => {
            if (pc.iceGatheringState === 'complete') resolve();
          });
        });
      }
      return pc.localDescription!.sdp;
    }, sdp);
  const offer = await gathered(a, null);
  const answer = await gathered(b, offer);
  await gathered(a, answer);
  return { a, b };
}

async function login(origin: string, username: string, password: string): Promise<string> {
  const r = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ username, password }),
  });
  if (!r.ok) throw new Error(`login ${username}: ${r.status} ${await r.text()}`);
  return ((await r.json()) as { token: string }).token;
}

/** A member signed in on the client, entering #algemeen (and so its voice room). */
async function roomMember(browser: Browser, origin: string, token: string): Promise<Page> {
  const ctx = await context(browser);
  await ctx.addInitScript((t) => localStorage.setItem('jabberden.secret.session.token', t), token);
  const page = await ctx.newPage();
  await page.goto(`${origin}/`);
  await page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link', { name: 'algemeen' })
    .click({ timeout: 30_000 });
  return page;
}

async function main(): Promise<void> {
  const { startService } = await import('../e2e/fixtures/service.ts');
  const service = await startService({ seedDemo: true, rateLimits: false });
  const guard = setTimeout(() => {
    console.error('bench: gave up (hard time limit)');
    process.exit(1);
  }, 20 * 60_000);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS });
  try {
    const password = (name: string) => service.accounts.find((a) => a.username === name)!.password;
    const tokens = {
      anna: await login(service.url, 'anna', password('anna')),
      bram: await login(service.url, 'bram', password('bram')),
    };
    const room: Pooled = { all: [], missed: 0, rounds: [] };
    const plain: Pooled = { all: [], missed: 0, rounds: [] };
    for (let round = 0; round < ROUNDS; round++) {
      const anna = await roomMember(browser, service.url, tokens.anna);
      const bram = await roomMember(browser, service.url, tokens.bram);
      pool(room, await measure(anna, bram, 'room'));
      await anna.context().close();
      await bram.context().close();

      const bare = await barePair(browser, service.url);
      pool(plain, await measure(bare.a, bare.b, 'bare pair'));
      await bare.a.context().close();
      await bare.b.context().close();
    }

    const ms = (v: number) => `${v.toFixed(1)} ms`;
    const line = (name: string, p: Pooled) => {
      const r = summary(p);
      return [
        `  ${name}: p50 ${ms(r.p50)}, p99 ${ms(r.p99)}, min ${ms(r.min)} (${r.count} beeps, ${p.missed} unmatched)`,
        `    p50 by round: ${p.rounds.map(ms).join(', ')}`,
      ].join('\n');
    };
    const r = summary(room);
    const b = summary(plain);
    const ratio50 = r.p50 / b.p50;
    const ratio99 = r.p99 / b.p99;
    console.log(
      `voice mouth-to-ear delay on loopback: ${ROUNDS} rounds of ${SECONDS} s a pair, both directions`,
    );
    console.log(line('our room (development service, two members)', room));
    console.log(line('bare pair (two plain RTCPeerConnections)', plain));
    console.log(`  ratio room / bare: p50 ${ratio50.toFixed(2)}, p99 ${ratio99.toFixed(2)}`);
    const met = ratio50 <= GOAL_RATIO && r.p50 <= GOAL_P50_MS;
    console.log(
      `  goal: room p50 <= ${GOAL_RATIO} x the bare pair's (${ratio50.toFixed(2)}) and <= ${GOAL_P50_MS} ms (${ms(r.p50)}): ${met ? 'met' : 'NOT met'}`,
    );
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

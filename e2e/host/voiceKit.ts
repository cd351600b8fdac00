// Voice inside the host, heard from outside the client: a page script that taps every received
// audio track with an analyser of its own, and a browser member in Debian's Chromium with the
// fake microphone, both against the same development service.
import { chromium, type Browser, type Page } from 'playwright-core';
import type { ServiceInstance } from '../fixtures/service.ts';

/** The engine's fake microphone (it beeps) and peers on one machine, for host and browser. */
export const FAKE_MEDIA = [
  '--use-fake-ui-for-media-stream',
  '--use-fake-device-for-media-stream',
  '--allow-loopback-in-peer-connection',
];

/**
 * Wraps the page's RTCPeerConnection so that every received audio track also feeds an
 * analyser (through a muted element as well: a received stream that only feeds a stream source
 * stays silent), and taps whatever the page's audio contexts play (every node connected to a
 * destination). `__heard.peak(ms)` is the loudest received level in dB over the last `ms`,
 * `__heard.played(ms)` the loudest played one, sampled every 20 ms over 1024 samples; -100 when
 * silent. Runs before the client makes a peer or its audio context.
 */
export const HEARING_SCRIPT = `(() => {
  if (window.__heard) return;
  const Original = window.RTCPeerConnection;
  const taps = [];
  let ctx = null;
  window.RTCPeerConnection = class extends Original {
    constructor(config) {
      super(config);
      this.addEventListener('track', (e) => {
        if (e.track.kind !== 'audio') return;
        ctx = ctx || new AudioContext();
        ctx.resume().catch(() => {});
        const stream = new MediaStream([e.track]);
        const element = new Audio();
        element.muted = true;
        element.srcObject = stream;
        element.play().catch(() => {});
        const analyser = ctx.createAnalyser();
        analyser.fftSize = 1024;
        ctx.createMediaStreamSource(stream).connect(analyser);
        taps.push({ track: e.track, analyser, element });
      });
    }
  };
  const outputs = new Map();
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (destination, ...rest) {
    const out = connect.call(this, destination, ...rest);
    if (destination instanceof AudioDestinationNode) {
      let analyser = outputs.get(destination.context);
      if (!analyser) {
        analyser = destination.context.createAnalyser();
        analyser.fftSize = 1024;
        outputs.set(destination.context, analyser);
      }
      connect.call(this, analyser);
    }
    return out;
  };
  const buf = new Float32Array(1024);
  const level = (analyser) => {
    analyser.getFloatTimeDomainData(buf);
    let sum = 0;
    for (let i = 0; i < buf.length; i++) sum += buf[i] * buf[i];
    const rms = Math.sqrt(sum / buf.length);
    return rms > 1e-5 ? 20 * Math.log10(rms) : -100;
  };
  const log = [];
  setInterval(() => {
    let received = -100;
    for (const t of taps) if (t.track.readyState === 'live') received = Math.max(received, level(t.analyser));
    let played = -100;
    for (const analyser of outputs.values()) played = Math.max(played, level(analyser));
    log.push([performance.now(), received, played]);
    if (log.length > 3000) log.splice(0, 1500);
  }, 20);
  const loudest = (ms, at) => {
    const since = performance.now() - ms;
    let best = -100;
    for (const entry of log) if (entry[0] >= since && entry[at] > best) best = entry[at];
    return best;
  };
  window.__heard = {
    peak: (ms) => loudest(ms, 1),
    played: (ms) => loudest(ms, 2),
    tracks: () => taps.filter((t) => t.track.readyState === 'live').length,
  };
})();`;

/** Heard: at least this loud. The fake microphone's beeps arrive far above it. */
export const HEARD_DB = -50;
/** Silent: below this over a window of several beeps. */
export const QUIET_DB = -70;
/** A window that always holds a few of the fake microphone's beeps. */
export const LISTEN_MS = 1500;

export interface BrowserMember {
  page: Page;
  close(): Promise<void>;
}

/** A member in Debian's Chromium, signed in with the token, on the channel list's first room. */
export async function browserMember(
  service: ServiceInstance,
  token: string,
): Promise<BrowserMember> {
  const browser: Browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...FAKE_MEDIA, '--autoplay-policy=no-user-gesture-required'],
  });
  try {
    const context = await browser.newContext({
      locale: 'nl-NL',
      viewport: { width: 1280, height: 800 },
    });
    await context.addInitScript({ content: HEARING_SCRIPT });
    await context.addInitScript((t) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('jabberden.secret.session.token', t);
      }
    }, token);
    const page = await context.newPage();
    await page.goto(`${service.url}/`);
    await page.getByRole('button', { name: 'Instellingen' }).first().waitFor({ timeout: 30_000 });
    return { page, close: () => browser.close() };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

export async function loginToken(service: ServiceInstance, username: string) {
  const account = service.accounts.find((a) => a.username === username);
  if (!account) throw new Error(`no seeded account ${username}`);
  const r = await fetch(`${service.url}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ username, password: account.password }),
  });
  const body = (await r.json()) as { token: string; user: { id: string; displayName: string } };
  if (!r.ok) throw new Error(`login ${username}: ${r.status} ${JSON.stringify(body)}`);
  return { ...body, password: account.password };
}

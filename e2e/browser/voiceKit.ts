// Shared set-up of the voice browser tests: members in their own browser windows,
// and levels read from the page's own audio graph. An init script keeps a record
// of how the page wires its audio nodes and of which member each peer connection
// leads to, so a test can put an analyser on the engine's buses or on one
// member's voice after that member's volume.
import { expect, type Browser, type BrowserContext, type Page } from '@playwright/test';
import type { ServiceInstance } from '../fixtures/service.ts';
import { login, openSignedIn, seeded } from './kit.ts';

// Generous: a join opens the microphone, negotiates and only then carries sound.
export const AUDIO_MS = 25_000;
/** The loudest short window at or above this counts as heard… */
export const HEARD_DB = -45;
/** …and at or below this as nothing at all. */
export const SILENT_DB = -75;

export type Bus = 'voice' | 'soundboard' | 'monitor';

/** Installs the audio and peer records in every page of the context. */
export async function watchVoice(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    type Rec = {
      peers: Array<{ pc: RTCPeerConnection; member: string | null }>;
      /** every connection made, in order */
      edges: Array<[AudioNode, AudioNode | AudioParam]>;
      sources: Array<{ node: AudioNode; tracks: string[] }>;
      /** nodes the page disconnected from everything */
      cut: WeakSet<AudioNode>;
      taps: Map<AudioNode, AnalyserNode>;
      /** the member ids of the signalling frame being handled, in the order its peers are made */
      frameIds: string[];
    };
    const rec: Rec = {
      peers: [],
      edges: [],
      sources: [],
      cut: new WeakSet(),
      taps: new Map(),
      frameIds: [],
    };
    (window as unknown as { __voiceRec: Rec }).__voiceRec = rec;

    const OriginalSocket = window.WebSocket;
    window.WebSocket = class extends OriginalSocket {
      constructor(url: string | URL, protocols?: string | string[]) {
        super(url, protocols);
        // Added before the page's own handler, so it runs first for each frame.
        this.addEventListener('message', (e: MessageEvent) => {
          rec.frameIds = [];
          let f: { op?: string; self?: string; peers?: string[]; userId?: string; from?: string };
          try {
            f = JSON.parse(String(e.data));
          } catch {
            return;
          }
          if (f?.op === 'welcome' && Array.isArray(f.peers))
            rec.frameIds = f.peers.filter((id) => id !== f.self);
          else if (f?.op === 'peer' && f.userId) rec.frameIds = [f.userId];
          else if (f?.op === 'signal' && f.from) rec.frameIds = [f.from];
        });
      }
    } as typeof WebSocket;

    const OriginalPeer = window.RTCPeerConnection;
    window.RTCPeerConnection = class extends OriginalPeer {
      constructor(config?: RTCConfiguration) {
        super(config);
        rec.peers.push({ pc: this, member: rec.frameIds.shift() ?? null });
      }
    } as typeof RTCPeerConnection;

    const connect = AudioNode.prototype.connect as (...a: unknown[]) => unknown;
    AudioNode.prototype.connect = function (this: AudioNode, ...args: unknown[]) {
      const out = connect.apply(this, args);
      rec.edges.push([this, args[0] as AudioNode]);
      return out;
    } as typeof AudioNode.prototype.connect;
    const disconnect = AudioNode.prototype.disconnect as (...a: unknown[]) => unknown;
    AudioNode.prototype.disconnect = function (this: AudioNode, ...args: unknown[]) {
      if (args.length === 0) rec.cut.add(this);
      return disconnect.apply(this, args);
    } as typeof AudioNode.prototype.disconnect;
    const source = AudioContext.prototype.createMediaStreamSource;
    AudioContext.prototype.createMediaStreamSource = function (this: AudioContext, s: MediaStream) {
      const node = source.call(this, s);
      rec.sources.push({ node, tracks: s.getAudioTracks().map((t) => t.id) });
      return node;
    };
  });
}

/** A seeded member signed in in a fresh window of `browser`, with the records installed. */
export async function voiceMember(
  browser: Browser,
  service: ServiceInstance,
  username: string,
  init?: (context: BrowserContext) => Promise<void>,
) {
  const context = await browser.newContext();
  await watchVoice(context);
  if (init) await init(context);
  const page = await context.newPage();
  const { token, user } = await login(service, username, seeded(service, username).password);
  await openSignedIn(page, service, token);
  return { context, page, token, id: user.id, name: user.displayName };
}
export type VoiceMember = Awaited<ReturnType<typeof voiceMember>>;

export async function enter(page: Page, channel: string) {
  await page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link', { name: channel })
    .click();
}

export const strip = (page: Page) => page.getByRole('region', { name: 'Spraakkamer' });
export const stripButton = (page: Page, name: string) =>
  strip(page).getByRole('button', { name, exact: true });

/** Enters the channel and waits until the member is in its room. */
export async function joinRoom(page: Page, channel: string) {
  await enter(page, channel);
  await expect(stripButton(page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
}

export async function openMembers(page: Page) {
  const panel = page.getByRole('complementary', { name: 'Leden' });
  if (!(await panel.isVisible()))
    await page.getByRole('banner').getByRole('button', { name: 'Leden', exact: true }).click();
  await expect(panel).toBeVisible();
  return panel;
}

type What = { bus: Bus } | { member: string };

/**
 * The loudest level in dB of 20 ms reads over `ms`, on an engine bus (after its
 * gain) or on one member's received voice (after that member's volume); -100
 * when there is nothing to measure.
 */
export function levelDb(page: Page, what: What, ms = 1500): Promise<number> {
  return page.evaluate(
    async ({ what, ms }) => {
      const rec = (
        window as unknown as {
          __voiceRec: {
            peers: Array<{ pc: RTCPeerConnection; member: string | null }>;
            edges: Array<[AudioNode, AudioNode | AudioParam]>;
            sources: Array<{ node: AudioNode; tracks: string[] }>;
            taps: Map<AudioNode, AnalyserNode>;
          };
        }
      ).__voiceRec;
      const targets = (node: AudioNode) =>
        rec.edges.filter(([from]) => from === node).map(([, to]) => to);
      const find = (): AudioNode | null => {
        if ('bus' in what) {
          // The engine: a master gain into its context's output, three bus gains into the master.
          const master = rec.edges.find(
            ([from, to]) => from instanceof GainNode && to === from.context.destination,
          )?.[0];
          if (!master) return null;
          const buses = rec.edges
            .filter(([from, to]) => to === master && from instanceof GainNode)
            .map(([from]) => from);
          return buses[['voice', 'soundboard', 'monitor'].indexOf(what.bus)] ?? null;
        }
        const peer = [...rec.peers]
          .reverse()
          .find((p) => p.member === what.member && p.pc.connectionState !== 'closed');
        const track = peer?.pc.getReceivers().find((r) => r.track.kind === 'audio')?.track;
        if (!track) return null;
        const source = [...rec.sources].reverse().find((s) => s.tracks.includes(track.id));
        if (!source) return null;
        // The member's own gain, the one that feeds the voice bus.
        return (targets(source.node).find((n) => n instanceof GainNode) as AudioNode) ?? null;
      };
      const buffer = new Float32Array(1024);
      let loudest = -100;
      const end = performance.now() + ms;
      do {
        const node = find();
        if (node) {
          let tap = rec.taps.get(node);
          if (!tap) {
            tap = node.context.createAnalyser();
            tap.fftSize = 1024;
            node.connect(tap);
            rec.taps.set(node, tap);
          }
          tap.getFloatTimeDomainData(buffer);
          let sum = 0;
          for (const v of buffer) sum += v * v;
          const rms = Math.sqrt(sum / buffer.length);
          loudest = Math.max(loudest, rms > 0.00001 ? 20 * Math.log10(rms) : -100);
        }
        await new Promise((r) => setTimeout(r, 20));
      } while (performance.now() < end);
      return loudest;
    },
    { what, ms },
  );
}

/** The current gain of an engine bus (its target once the glide has settled). */
export function busGain(page: Page, bus: Bus): Promise<number | null> {
  return page.evaluate((bus) => {
    const rec = (
      window as unknown as { __voiceRec: { edges: Array<[AudioNode, AudioNode | AudioParam]> } }
    ).__voiceRec;
    const master = rec.edges.find(
      ([from, to]) => from instanceof GainNode && to === from.context.destination,
    )?.[0];
    const buses = rec.edges
      .filter(([from, to]) => to === master && from instanceof GainNode)
      .map(([from]) => from as GainNode);
    const node = buses[['voice', 'soundboard', 'monitor'].indexOf(bus)];
    return node ? node.gain.value : null;
  }, bus);
}

/**
 * Whether the page still plays a member's voice into its voice bus: `wired` while the
 * member's last received voice feeds it, `removed` once the page took it out, `none`
 * when it never had one.
 */
export function memberEntry(page: Page, userId: string): Promise<'wired' | 'removed' | 'none'> {
  return page.evaluate((userId) => {
    const rec = (
      window as unknown as {
        __voiceRec: {
          peers: Array<{ pc: RTCPeerConnection; member: string | null }>;
          edges: Array<[AudioNode, AudioNode | AudioParam]>;
          sources: Array<{ node: AudioNode; tracks: string[] }>;
          cut: WeakSet<AudioNode>;
        };
      }
    ).__voiceRec;
    const tracks = new Set(
      rec.peers
        .filter((p) => p.member === userId)
        .flatMap((p) => p.pc.getReceivers().map((r) => r.track.id)),
    );
    const sources = rec.sources.filter((s) => s.tracks.some((t) => tracks.has(t)));
    const last = sources[sources.length - 1];
    if (!last) return 'none';
    const gain = rec.edges.find(([from, to]) => from === last.node && to instanceof GainNode)?.[1];
    return rec.cut.has(last.node) || (gain && rec.cut.has(gain as AudioNode)) ? 'removed' : 'wired';
  }, userId);
}

/** Waits until the level is heard (above `HEARD_DB`). */
export const expectHeard = (page: Page, what: What) =>
  expect.poll(() => levelDb(page, what), { timeout: AUDIO_MS }).toBeGreaterThan(HEARD_DB);
/** Waits until the level is nothing (below `SILENT_DB`). */
export const expectSilent = (page: Page, what: What) =>
  expect.poll(() => levelDb(page, what), { timeout: AUDIO_MS }).toBeLessThan(SILENT_DB);

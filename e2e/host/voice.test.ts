// Voice inside the real host (test build carrying the real client) under Xvfb: a member in the
// host's window and a member in Debian's Chromium share a channel's voice room on a fresh
// development service, hear each other, and see each other's mute and deafen. Global shortcuts
// (xdotool through XTest) and the tray menu (trayer) drive the host member.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ServiceInstance } from '../fixtures/service.ts';
import { haveClient, realHostBinary, withRealHostAndService, signInScript } from './realClient.ts';
import { choose, trayIcon } from './trayMenu.ts';
import {
  FAKE_MEDIA,
  HEARD_DB,
  HEARING_SCRIPT,
  LISTEN_MS,
  QUIET_DB,
  browserMember,
  loginToken,
  type BrowserMember,
} from './voiceKit.ts';
const { Driver, World, waitFor, hostBinary } = await import('./harness');
if (hostBinary !== realHostBinary)
  throw new Error(`the harness drives ${hostBinary}, not the build with the real client`);

type DriverT = InstanceType<typeof Driver>;
type WorldT = InstanceType<typeof World>;

// Generous: a join opens the microphone, negotiates and only then carries sound.
const AUDIO_MS = 30_000;

let service: ServiceInstance;
let world: WorldT | undefined;
let driver: DriverT | undefined;
let member: BrowserMember | undefined;

afterEach(async () => {
  await member?.close().catch(() => undefined);
  await driver?.stop();
  await world?.stop();
  member = undefined;
  driver = undefined;
  world = undefined;
});

/** Polls a page script until it gives something other than null or undefined. */
const untilPage = <T>(d: DriverT, what: string, body: string, ms = 20_000) =>
  waitFor(what, () => d.run<T | null>(body).then((v) => v ?? undefined), ms);

/**
 * Anna in the host's window, signed in on its sign-in screen, with `voice` as her stored voice
 * settings and (with `tray`) trayer's tray on the display.
 */
async function hostMember(opts: { voice?: object; tray?: boolean } = {}) {
  const w = (world = new World({ JABBERDEN_TEST_SERVICE_ORIGIN: service.url }));
  if (opts.voice) {
    mkdirSync(w.appFolder, { recursive: true });
    writeFileSync(join(w.appFolder, 'settings.json'), JSON.stringify({ voice: opts.voice }));
  }
  await w.startDisplay();
  await w.startBus(true);
  if (opts.tray) {
    w.start('trayer', [
      '--edge',
      'top',
      '--align',
      'right',
      '--widthtype',
      'pixel',
      '--width',
      '100',
      '--heighttype',
      'pixel',
      '--height',
      '32',
    ]);
    await waitFor('the tray', () =>
      w.run('xwininfo', ['-root', '-tree']).stdout.includes('"panel"') ? true : undefined,
    );
  }
  const d = (driver = new Driver(w, { engineFlags: FAKE_MEDIA }));
  await d.start();
  await untilPage(d, 'the sign-in screen', `return document.querySelector('h1') ? true : null`);
  // The page has loaded, and makes its audio context and peers only once in a room.
  await d.run(HEARING_SCRIPT);
  const anna = await loginToken(service, 'anna');
  await d.run(signInScript('anna', anna.password));
  await untilPage(
    d,
    'the signed-in shell',
    `return [...document.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === 'Instellingen' || b.textContent === 'Instellingen') || null`,
  );
  // The page notes every push-to-talk event the host sends, as the client's bridge gets them.
  await d.run(`
    window.__ptt = [];
    window.__JABBERDEN_HOST__.listen('jabberden://ptt', (p) => window.__ptt.push(p && p.pressed));`);
  return { w, d, anna };
}

/**
 * Both members enter #algemeen's room and the host member hears the browser member (and, unless
 * the host member's microphone is meant to be closed, the other way round).
 */
async function bothInRoom(d: DriverT, page: BrowserMember['page'], hostSends = true) {
  await untilPage(
    d,
    'the channel link',
    `const link = [...document.querySelectorAll('nav[aria-label="Kanalen"] a')].find((a) => a.textContent.includes('algemeen'));
     if (!link) return null;
     link.click();
     return true;`,
  );
  await page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link', { name: 'algemeen' })
    .click();
  await untilPage(
    d,
    'a received track in the host',
    `return window.__heard.tracks() > 0 || null`,
    AUDIO_MS,
  );
  await expect
    .poll(() => page.evaluate(() => window.__heard.tracks()), { timeout: AUDIO_MS })
    .toBeGreaterThan(0);
  if (hostSends) await browserHears(page, true);
  await hostHears(d, true);
}

const peak = (page: BrowserMember['page'], ms: number, what: Level = 'peak') =>
  page.evaluate(([w, m]) => window.__heard[m](w), [ms, what] as const);

/** `peak`: the received voice; `played`: what the page's audio output carries. */
type Level = 'peak' | 'played';

/** Waits until the browser member hears the host member (or, with false, hears nothing). */
async function browserHears(page: BrowserMember['page'], heard: boolean, what: Level = 'peak') {
  const level = () => peak(page, LISTEN_MS, what);
  if (heard) await expect.poll(level, { timeout: AUDIO_MS }).toBeGreaterThan(HEARD_DB);
  else await expect.poll(level, { timeout: AUDIO_MS }).toBeLessThan(QUIET_DB);
}

const hostLevel = (d: DriverT, what: Level = 'peak') =>
  d.run<number>(`return window.__heard.${what}(${LISTEN_MS})`);

async function hostHears(d: DriverT, heard: boolean, what: Level = 'peak') {
  const check = heard ? (db: number) => db > HEARD_DB : (db: number) => db < QUIET_DB;
  await waitFor(
    `the host ${what === 'peak' ? 'to receive' : 'to play'} ${heard ? 'the browser member' : 'nothing'}`,
    async () => {
      const db = await hostLevel(d, what);
      return check(db) ? db : undefined;
    },
    AUDIO_MS,
  );
}

/**
 * The mark on a member's row in the browser member's participant list of #algemeen ("Microfoon
 * uit", "Hoort niets"), '' for none, null while the row is not there.
 */
const markOf = (page: BrowserMember['page'], name: string) => () =>
  // One read in the page: a mark that goes between two locator calls would hold the second.
  page.evaluate((who) => {
    const rows = [...document.querySelectorAll('[aria-label="Spraak in #algemeen"] li')].filter(
      (li) => li.textContent?.includes(who),
    );
    if (rows.length !== 1) return null;
    return rows[0]!.querySelector('.voice-mark')?.getAttribute('aria-label') ?? '';
  }, name);

/** The host member's own button, by its label ("Microfoon uit", "Geluid aan", …). */
const ownButton = (d: DriverT, label: string) =>
  d.run<boolean | null>(
    `const b = document.querySelector('section[aria-label="Spraakkamer"] button[aria-label=${JSON.stringify(label)}]');
     return b ? b.getAttribute('aria-pressed') === 'true' : null;`,
  );

const key = (w: WorldT, ...args: string[]) => {
  const r = w.run('xdotool', args);
  expect(r.status, r.stderr).toBe(0);
};

describe.skipIf(!haveClient)('voice inside the host', () => {
  const running = withRealHostAndService({ seedDemo: true });
  beforeEach(() => {
    service = running();
  });

  it('the host member and a browser member hear each other in a channel’s room', async () => {
    const { d } = await hostMember();
    const bram = await loginToken(service, 'bram');
    member = await browserMember(service, bram.token);
    await bothInRoom(d, member.page);
    // Both directions carry the beeps at a level well above silence, and each side plays them.
    expect(await peak(member.page, LISTEN_MS)).toBeGreaterThan(HEARD_DB);
    expect(await hostLevel(d)).toBeGreaterThan(HEARD_DB);
    await browserHears(member.page, true, 'played');
    await hostHears(d, true, 'played');
    // The window's microphone went through its processors (gate, noise suppression), which it
    // reads from the host's own scheme; the page says so when it could not.
    expect(d.log()).not.toMatch(/voice: .* not available/);
  }, 150_000);

  it('a held push-to-talk key, repeating, is one press and one release, and opens the microphone only while held', async () => {
    const { w, d } = await hostMember({
      voice: {
        activation: 'ptt',
        shortcuts: { pushToTalk: 'Ctrl+Alt+KeyP', toggleMute: null, toggleDeafen: null },
      },
    });
    const bram = await loginToken(service, 'bram');
    member = await browserMember(service, bram.token);
    await bothInRoom(d, member.page, false);
    // In the room, key up: nobody hears Anna.
    await browserHears(member.page, false);
    // Every change of the held mark the voice strip shows for the controller's push-to-talk.
    await untilPage(
      d,
      'the push-to-talk mark',
      `return document.querySelector('.voice-ptt') ? true : null`,
    );
    await d.run(`
      window.__held = [];
      let last = false;
      new MutationObserver(() => {
        const now = !!document.querySelector('.voice-ptt[data-held]');
        if (now !== last) window.__held.push((last = now));
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-held'] });`);

    // The X server repeats a held key, and the test presses again on top, as auto-repeat does.
    expect(w.run('xset', ['r', 'on']).status).toBe(0);
    key(w, 'keydown', 'ctrl+alt+p');
    await untilPage(d, 'the press', `return window.__ptt.length > 0 || null`);
    for (let i = 0; i < 5; i++) key(w, 'keydown', 'p');
    await browserHears(member.page, true);
    for (let i = 0; i < 5; i++) key(w, 'keydown', 'p');
    expect(await d.run('return window.__ptt')).toEqual([true]);
    expect(await d.run('return window.__held')).toEqual([true]);

    key(w, 'keyup', 'p');
    key(w, 'keyup', 'ctrl+alt');
    await untilPage(d, 'the release', `return window.__ptt.length > 1 || null`);
    await browserHears(member.page, false);
    expect(await d.run('return window.__ptt')).toEqual([true, false]);
    expect(await d.run('return window.__held')).toEqual([true, false]);
  }, 150_000);

  it('the mute and deafen shortcuts toggle, deafened the window plays nothing, and the browser member sees each change', async () => {
    const { w, d, anna } = await hostMember({
      voice: { shortcuts: { pushToTalk: null, toggleMute: 'F9', toggleDeafen: 'Ctrl+Alt+KeyD' } },
    });
    const bram = await loginToken(service, 'bram');
    member = await browserMember(service, bram.token);
    await bothInRoom(d, member.page);
    const mark = markOf(member.page, anna.user.displayName);
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('');

    // Muted: the button turns, the browser member sees the mark and no longer hears Anna.
    key(w, 'key', 'F9');
    await untilPage(
      d,
      'muted',
      `return document.querySelector('section[aria-label="Spraakkamer"] button[aria-label="Microfoon aan"]') ? true : null`,
    );
    expect(await ownButton(d, 'Microfoon aan')).toBe(true);
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('Microfoon uit');
    await browserHears(member.page, false);
    key(w, 'key', 'F9');
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('');
    expect(await ownButton(d, 'Microfoon uit')).toBe(false);
    await browserHears(member.page, true);

    // Deafened, then back: muted only while deafened, as she was not muted before. Bram's
    // voice still arrives while deafened, but Anna's window no longer plays it.
    await hostHears(d, true, 'played');
    key(w, 'key', 'ctrl+alt+d');
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('Hoort niets');
    expect(await ownButton(d, 'Geluid aan')).toBe(true);
    expect(await ownButton(d, 'Microfoon aan')).toBe(true);
    await hostHears(d, false, 'played');
    expect(await hostLevel(d)).toBeGreaterThan(HEARD_DB);
    await browserHears(member.page, false);
    key(w, 'key', 'ctrl+alt+d');
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('');
    expect(await ownButton(d, 'Geluid uit')).toBe(false);
    expect(await ownButton(d, 'Microfoon uit')).toBe(false);
    await hostHears(d, true, 'played');
    await browserHears(member.page, true);
  }, 150_000);

  it('the tray menu mutes, unmutes and leaves in the client, the browser member sees each, and out of voice its items are off', async () => {
    const { w, d, anna } = await hostMember({ tray: true });
    const icon = await waitFor('the tray icon', () => trayIcon(w));
    const bram = await loginToken(service, 'bram');
    member = await browserMember(service, bram.token);
    await bothInRoom(d, member.page);
    const mark = markOf(member.page, anna.user.displayName);
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('');

    await choose(w, icon, 'mute');
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('Microfoon uit');
    expect(await ownButton(d, 'Microfoon aan')).toBe(true);
    await choose(w, icon, 'mute');
    await expect.poll(mark, { timeout: AUDIO_MS }).toBe('');
    expect(await ownButton(d, 'Microfoon uit')).toBe(false);

    // "Spraak verlaten" leaves; out of voice the client turns the tray's voice items off.
    await choose(w, icon, 'leave');
    await expect.poll(mark, { timeout: AUDIO_MS }).toBeNull();
    await untilPage(
      d,
      'the join card',
      `return [...document.querySelectorAll('section[aria-label="Spraakkamer"] button')].some((b) => b.textContent === 'Meedoen') || null`,
    );
    await choose(w, icon, 'mute', false);
    expect(await ownButton(d, 'Microfoon uit')).toBe(false);
  }, 150_000);
});

declare global {
  interface Window {
    __heard: { peak(ms: number): number; played(ms: number): number; tracks(): number };
  }
}

// Global shortcuts of the real host under Xvfb: grabs, key activity as host events, and the
// refusal of a combination another X client holds. xdotool types through XTest.
import { afterEach, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { Driver, World, sleep, waitFor } from './harness';

let world: World | undefined;
let driver: Driver | undefined;

afterEach(async () => {
  await driver?.stop();
  await world?.stop();
  driver = undefined;
  world = undefined;
});

async function setUp() {
  world = new World();
  await world.startDisplay();
  await world.startBus(false, { activation: true });
  driver = new Driver(world);
  await driver.start();
  await driver.pageReady();
  // The page notes every shortcut event in order.
  await driver.run(`
    window.__shortcutEvents = [];
    const note = (name) => (p) => window.__shortcutEvents.push([name, p]);
    for (const e of ['jabberden://ptt', 'jabberden://toggle-mute', 'jabberden://toggle-deafen'])
      window.__JABBERDEN_HOST__.listen(e, note(e.slice('jabberden://'.length)));`);
  return { w: world, d: driver };
}

const events = (d: Driver) => d.run<[string, unknown][]>('return window.__shortcutEvents');

/** Types with xdotool and waits until the page has seen `count` events in all. */
async function typeAndSee(w: World, d: Driver, args: string[], count: number) {
  const r = w.run('xdotool', args);
  expect(r.status, r.stderr).toBe(0);
  return waitFor(`${count} shortcut events`, async () => {
    const seen = await events(d);
    return seen.length >= count ? seen : undefined;
  });
}

describe('global shortcuts', () => {
  it('turns key activity into ptt and toggle events, one down and one up per hold', async () => {
    const { w, d } = await setUp();
    // A plain Shift+letter would steal typing from every program: not taken.
    expect(
      await d.invoke('shortcuts_set', {
        pushToTalk: 'Ctrl+Alt+KeyP',
        toggleMute: 'F9',
        toggleDeafen: 'Shift+KeyA',
      }),
    ).toEqual({ ok: true, value: { pushToTalk: true, toggleMute: true, toggleDeafen: false } });
    expect(
      await d.invoke('shortcuts_set', {
        pushToTalk: 'Ctrl+Alt+KeyP',
        toggleMute: 'F9',
        toggleDeafen: 'Ctrl+Shift+KeyD',
      }),
    ).toEqual({ ok: true, value: { pushToTalk: true, toggleMute: true, toggleDeafen: true } });

    // A held key that presses again (as auto-repeat does) is still one hold.
    await typeAndSee(w, d, ['keydown', 'ctrl+alt+p'], 1);
    w.run('xdotool', ['keydown', 'p']);
    w.run('xdotool', ['keydown', 'p']);
    await typeAndSee(w, d, ['keyup', 'p'], 2);
    w.run('xdotool', ['keyup', 'ctrl+alt']);
    // With NumLock on the combinations still count.
    await typeAndSee(w, d, ['key', 'F9'], 3);
    w.run('xdotool', ['key', 'Num_Lock']);
    await typeAndSee(w, d, ['key', 'F9'], 4);
    w.run('xdotool', ['key', 'Num_Lock']);
    await typeAndSee(w, d, ['key', 'ctrl+shift+d'], 5);
    // Keys outside the bindings reach nobody's shortcuts.
    w.run('xdotool', ['key', 'F8', 'ctrl+alt+q']);
    await sleep(300);
    expect(await events(d)).toEqual([
      ['ptt', { pressed: true }],
      ['ptt', { pressed: false }],
      ['toggle-mute', null],
      ['toggle-mute', null],
      ['toggle-deafen', null],
    ]);
  });

  it('keeps a held push-to-talk and its release while its own window has the focus', async () => {
    const { w, d } = await setUp();
    await d.invoke('app_ready');
    const [id] = await waitFor('the window', () => {
      const shown = w.windows(true);
      return shown.length ? shown : undefined;
    });
    expect(w.run('xdotool', ['windowfocus', '--sync', id!]).status).toBe(0);
    // What the page gets besides the modifiers, which are nobody's until the key joins them.
    await d.run(`window.__pageKeys = [];
      addEventListener('keydown', (e) => ['Control', 'Alt'].includes(e.key) || window.__pageKeys.push(e.code), true);`);
    expect(
      await d.invoke('shortcuts_set', {
        pushToTalk: 'Ctrl+Alt+KeyP',
        toggleMute: 'F9',
        toggleDeafen: null,
      }),
    ).toEqual({ ok: true, value: { pushToTalk: true, toggleMute: true, toggleDeafen: false } });
    // The server repeats the held key as well.
    expect(w.run('xset', ['r', 'on']).status).toBe(0);
    await typeAndSee(w, d, ['keydown', 'ctrl+alt+p'], 1);
    w.run('xdotool', ['keydown', 'p']);
    await typeAndSee(w, d, ['keyup', 'p'], 2);
    w.run('xdotool', ['keyup', 'ctrl+alt']);
    await typeAndSee(w, d, ['key', 'F9'], 3);
    expect(await events(d)).toEqual([
      ['ptt', { pressed: true }],
      ['ptt', { pressed: false }],
      ['toggle-mute', null],
    ]);
    // The combinations are the program's alone, its own page included.
    expect(await d.run('return window.__pageKeys')).toEqual([]);
  });

  it('releases a held push-to-talk when the bindings change, and gives up old keys', async () => {
    const { w, d } = await setUp();
    await d.invoke('shortcuts_set', { pushToTalk: 'F9', toggleMute: null, toggleDeafen: null });
    await typeAndSee(w, d, ['keydown', 'F9'], 1);
    expect(
      await d.invoke('shortcuts_set', { pushToTalk: 'F10', toggleMute: null, toggleDeafen: null }),
    ).toEqual({ ok: true, value: { pushToTalk: true, toggleMute: false, toggleDeafen: false } });
    await waitFor('the release', async () => ((await events(d)).length === 2 ? true : undefined));
    w.run('xdotool', ['keyup', 'F9']);
    w.run('xdotool', ['key', 'F9']);
    await typeAndSee(w, d, ['keydown', 'F10'], 3);
    expect(await events(d)).toEqual([
      ['ptt', { pressed: true }],
      ['ptt', { pressed: false }],
      ['ptt', { pressed: true }],
    ]);
    w.run('xdotool', ['keyup', 'F10']);
  });

  it('reports a combination that another program holds as not bound', async () => {
    const { w, d } = await setUp();
    // Another X client takes Ctrl+Alt+D first (Control is mask 4, Mod1 mask 8).
    const other = w.start('python3', [join(import.meta.dirname, 'grab-key.py'), 'd', '12']);
    await waitFor('the other grab', () => (other.log().includes('grabbed') ? true : undefined));
    expect(
      await d.invoke('shortcuts_set', {
        pushToTalk: null,
        toggleMute: 'Ctrl+Alt+KeyD',
        toggleDeafen: 'Ctrl+Alt+KeyE',
      }),
    ).toEqual({ ok: true, value: { pushToTalk: false, toggleMute: false, toggleDeafen: true } });
    // The other program keeps its key; ours still works.
    await typeAndSee(w, d, ['key', 'ctrl+alt+e'], 1);
    w.run('xdotool', ['key', 'ctrl+alt+d']);
    await sleep(300);
    expect(await events(d)).toEqual([['toggle-deafen', null]]);
  });
});

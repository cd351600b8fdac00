// The tray of the real host under Xvfb, in trayer's XEmbed tray: close-to-tray, the icon's
// clicks and the menu's items.
import { afterEach, describe, expect, it } from 'vitest';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, World, sleep, waitFor } from './harness';
import { choose, clickIcon, hostWindows, trayIcon } from './trayMenu.ts';

let world: World | undefined;
let driver: Driver | undefined;

afterEach(async () => {
  await driver?.stop();
  await world?.stop();
  driver = undefined;
  world = undefined;
});

async function setUp(settings?: object) {
  const w = (world = new World());
  if (settings) {
    mkdirSync(w.appFolder, { recursive: true });
    writeFileSync(join(w.appFolder, 'settings.json'), JSON.stringify(settings));
  }
  await w.startDisplay();
  await w.startBus(false, { activation: true });
  w.start('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '100',
    '--heighttype', 'pixel', '--height', '32']);
  await waitFor('the tray', () =>
    w.run('xwininfo', ['-root', '-tree']).stdout.includes('"panel"') ? true : undefined,
  );
  const d = (driver = new Driver(w));
  await d.start();
  await d.pageReady();
  const icon = await waitFor('the tray icon', () => trayIcon(w));
  await d.run(`
    window.__trayEvents = [];
    for (const e of ['jabberden://toggle-mute', 'jabberden://toggle-deafen', 'jabberden://leave-voice'])
      window.__JABBERDEN_HOST__.listen(e, () => window.__trayEvents.push(e.slice('jabberden://'.length)));`);
  expect(await d.invoke('app_ready')).toEqual({ ok: true, value: null });
  return { w, d, icon };
}

const mainWindow = (w: World) => w.windows(false).find((id) => w.geometry(id).width >= 400);
const visible = (w: World, id: string) => w.windows(true).includes(id);
const trayEvents = (d: Driver) => d.run<string[]>('return window.__trayEvents');

async function closeMain(w: World, id: string) {
  const r = w.run('python3', [join(import.meta.dirname, 'close-window.py'), id]);
  expect(r.status, r.stderr).toBe(0);
}

describe('tray', () => {
  it('ends the program with code 0 on "Afsluiten"', async () => {
    const { w, d, icon } = await setUp();
    const host = d.process!;
    // By keyboard: up from the top wraps to the last item, wherever the menu was drawn. A menu
    // drawn a moment late may miss the first keys: then it is opened and asked again.
    for (let attempt = 0; attempt < 3 && host.exitCode === null; attempt++) {
      const before = new Set(hostWindows(w).map((b) => b.id));
      clickIcon(w, icon, 3);
      const menu = await waitFor('the menu', () =>
        hostWindows(w).find((b) => !before.has(b.id) && b.height > 60),
      ).catch(() => null);
      // No menu any more: the host is on its way out.
      if (!menu) break;
      await sleep(400);
      w.run('xdotool', ['key', 'Up', 'Return']);
      await waitFor('the menu to close or the host to end', () =>
        host.exitCode !== null || !hostWindows(w).some((b) => b.id === menu.id) ? true : undefined,
      ).catch(() => w.run('xdotool', ['key', 'Escape']));
      await waitFor('the host to end', () => host.exitCode ?? undefined, 8_000).catch(() => undefined);
    }
    // The web engine's shutdown is slow on a loaded machine.
    const code = await waitFor('the host to end', () => host.exitCode ?? undefined, 45_000);
    expect(code).toBe(0);
  }, 150_000);

  it('hides the window on close and brings it back by a left click or "Open Jabberden"', async () => {
    const { w, d, icon } = await setUp();
    const id = await waitFor('the main window', () => mainWindow(w));
    await waitFor('the window to show', () => (visible(w, id) ? true : undefined));

    await closeMain(w, id);
    await waitFor('the window to hide', () => (visible(w, id) ? undefined : true));
    expect(d.process?.exitCode).toBeNull();

    // A right click opens the menu only.
    clickIcon(w, icon, 3);
    await sleep(400);
    expect(visible(w, id)).toBe(false);
    w.run('xdotool', ['mousemove', '600', '900', 'click', '1']);
    await sleep(200);

    clickIcon(w, icon, 1);
    await waitFor('the window to show again', () => (visible(w, id) ? true : undefined));
    await closeMain(w, id);
    await waitFor('the window to hide', () => (visible(w, id) ? undefined : true));
    await choose(w, icon, 'open');
    await waitFor('the window to show again', () => (visible(w, id) ? true : undefined));
  });

  it('sends the voice items to the page only while in voice', async () => {
    const { w, d, icon } = await setUp();
    // Out of voice the items are off: choosing one does nothing.
    await choose(w, icon, 'mute', false);
    await choose(w, icon, 'leave', false);
    expect(await trayEvents(d)).toEqual([]);

    expect(await d.invoke('tray_voice', { connected: true, muted: true, deafened: false })).toEqual({
      ok: true,
      value: null,
    });
    await choose(w, icon, 'mute');
    await choose(w, icon, 'deafen');
    await choose(w, icon, 'leave');
    await waitFor('three tray events', async () =>
      (await trayEvents(d)).length === 3 ? true : undefined,
    );
    expect(await trayEvents(d)).toEqual(['toggle-mute', 'toggle-deafen', 'leave-voice']);
  });

  it('ends the program on close when app.background is false', async () => {
    const { w, d } = await setUp({ 'app.background': false });
    const id = await waitFor('the main window', () => mainWindow(w));
    await waitFor('the window to show', () => (visible(w, id) ? true : undefined));
    const host = d.process!;
    await closeMain(w, id);
    const code = await waitFor('the host to end', () => host.exitCode ?? undefined, 20_000);
    expect(code).toBe(0);
  });
});

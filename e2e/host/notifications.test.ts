// System notifications from the real host (test build, fixture client) under Xvfb, with the
// test's own notification server on a private session bus.
import { afterEach, describe, expect, it } from 'vitest';
import { Driver, World, waitFor } from './harness';

let world: World | undefined;
let driver: Driver | undefined;

afterEach(async () => {
  await driver?.stop();
  await world?.stop();
  driver = undefined;
  world = undefined;
});

async function setUp(withServer: boolean) {
  world = new World();
  await world.startDisplay();
  await world.startBus();
  const server = withServer ? await world.startNotificationServer() : null;
  driver = new Driver(world);
  await driver.start();
  await driver.pageReady();
  await driver.invoke('app_ready');
  return { world, driver, server };
}

/** The page listens for clicks on notifications and notes each one. */
const listenForClicks = (d: Driver) =>
  d.run(`
    window.__taps = [];
    window.__JABBERDEN_HOST__.listen('notification://action-performed', (p) => window.__taps.push(p));
    return await window.__JABBERDEN_HOST__.invoke('plugin:notification|register_listener', { event: 'actionPerformed' });`);
const taps = (d: Driver) => d.run<unknown[]>('return window.__taps');

describe('notifications', () => {
  it('are shown by the session notification server, and a click reaches the page once, as a tap on its id', async () => {
    const { world: w, driver: d, server } = await setUp(true);
    expect(await d.invoke('plugin:notification|is_permission_granted')).toEqual({
      ok: true,
      value: true,
    });
    expect(await d.invoke('plugin:notification|request_permission')).toEqual({
      ok: true,
      value: 'granted',
    });
    await listenForClicks(d);

    const shown = await d.invoke('plugin:notification|notify', {
      id: 7,
      title: 'Anna noemde je in #algemeen',
      body: '<b>hoi</b> & tot zo',
    });
    expect(shown).toEqual({ ok: true, value: null });
    const [notify] = server!.calls().filter((c) => c.call === 'Notify');
    // The server reads markup: the page's text arrives as text.
    expect(notify).toMatchObject({
      app: 'Jabberden',
      summary: 'Anna noemde je in #algemeen',
      body: '&lt;b&gt;hoi&lt;/b&gt; &amp; tot zo',
      actions: ['default', 'Openen'],
    });

    // Another program on the bus claims a click: the host believes only the server.
    const forged = w.run('dbus-send', [
      '--session',
      '--type=signal',
      `--dest=${notify!.sender}`,
      '/org/freedesktop/Notifications',
      'org.freedesktop.Notifications.ActionInvoked',
      `uint32:${notify!.id}`,
      'string:default',
    ]);
    expect(forged.status).toBe(0);
    // A round trip through the host's loop and the bus: the forged signal has been seen by now.
    expect(await d.invoke('plugin:notification|is_permission_granted')).toEqual({
      ok: true,
      value: true,
    });
    expect(await taps(d)).toEqual([]);

    expect(server!.click(notify!.id!)).toBe(true);
    await waitFor('the tap', () => taps(d).then((t) => (t.length ? t : undefined)));
    expect(await taps(d)).toEqual([{ id: 7, action: 'tap' }]);
    // The host takes the clicked notification away; a second click of it is not possible.
    await waitFor(
      'the close',
      () =>
        server!.calls().some((c) => c.call === 'CloseNotification' && c.id === notify!.id) ||
        undefined,
    );
    expect(server!.click(notify!.id!)).toBe(false);
    expect(await taps(d)).toEqual([{ id: 7, action: 'tap' }]);
  });

  it('are neither granted nor shown without a notification server, and bad arguments are refused', async () => {
    const { driver: d } = await setUp(false);
    expect(await d.invoke('plugin:notification|is_permission_granted')).toEqual({
      ok: true,
      value: false,
    });
    expect(await d.invoke('plugin:notification|request_permission')).toEqual({
      ok: true,
      value: 'denied',
    });
    const r = await d.invoke('plugin:notification|notify', {
      id: 1,
      title: 'Hoi',
      body: 'geheime tekst',
    });
    expect(r.ok).toBe(false);
    expect(String(r.value)).not.toContain('geheime tekst');
    expect(
      await d.invoke('plugin:notification|notify', { id: 1.5, title: 'Hoi', body: '' }),
    ).toEqual({
      ok: false,
      value:
        'invalid args for command plugin:notification|notify: `id` must be a whole number from 1',
    });
    expect(
      await d.invoke('plugin:notification|register_listener', { event: 'somethingElse' }),
    ).toMatchObject({ ok: false });
    // The host never writes a notification's text to its output.
    expect(d.log()).not.toContain('geheime tekst');
  });
});

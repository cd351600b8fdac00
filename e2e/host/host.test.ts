// The real host (test build, with the fixture client) under Xvfb.
import { afterEach, describe, expect, it } from 'vitest';
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import {
  Driver,
  World,
  buildSetting,
  expectedCsp,
  hostBinary,
  repoRoot,
  sleep,
  waitFor,
} from './harness';

let world: World | undefined;
let driver: Driver | undefined;

afterEach(async () => {
  await driver?.stop();
  await world?.stop();
  driver = undefined;
  world = undefined;
});

async function setUp(
  opts: {
    env?: Record<string, string>;
    keyring?: boolean;
    activation?: boolean;
    /** Runs before anything starts: files the host should find, a fake browser. */
    before?: (w: World) => void;
    engineFlags?: string[];
  } = {},
) {
  world = new World(opts.env);
  opts.before?.(world);
  await world.startDisplay();
  await world.startBus(opts.keyring ?? false, { activation: opts.activation ?? true });
  driver = new Driver(world, { engineFlags: opts.engineFlags });
  await driver.start();
  await driver.pageReady();
  return { world, driver };
}

/** Waits until exactly the main window is mapped and returns its id. */
async function shownWindow(w: World): Promise<string> {
  const [id] = await waitFor('the window to show', () => {
    const shown = w.windows(true);
    return shown.length ? shown : undefined;
  });
  return id!;
}

describe('host window', () => {
  it('stays hidden until the client announces ready, then shows 1280x800', async () => {
    // A long fallback, so that only app_ready can reveal the window here.
    const { world, driver } = await setUp({ env: { JABBERDEN_TEST_REVEAL_DELAY_MS: '60000' } });
    expect(world.windows(false)).toHaveLength(1);
    await sleep(500);
    expect(world.windows(true)).toEqual([]);
    // Show requests before the reveal change nothing: the command, and a second start.
    expect(await driver.invoke('show_main_window')).toEqual({ ok: true, value: null });
    expect(world.run(hostBinary, ['jabberden://invite/vroeg']).status).toBe(0);
    await waitFor('the hand-over', () =>
      driver
        .run<string[][]>('return window.__fixture.deepLinks')
        .then((l) => (l.length ? true : undefined)),
    );
    await sleep(300);
    expect(world.windows(true)).toEqual([]);

    expect(await driver.invoke('app_ready')).toEqual({ ok: true, value: null });
    const id = await shownWindow(world);
    expect(world.geometry(id)).toMatchObject({ width: 1280, height: 800 });
    expect(world.property(id, 'WM_NORMAL_HINTS')).toContain(
      'program specified minimum size: 960 by 600',
    );
    // Where the page paints nothing, the view shows the window's dark background, not white.
    expect(await driver.pixel(640, 700)).toEqual([0x0b, 0x0b, 0x0b]);
    // A second app_ready changes nothing.
    expect(await driver.invoke('app_ready')).toEqual({ ok: true, value: null });
    expect(world.windows(true)).toEqual([id]);
  });

  it('reveals itself three seconds after set-up when the client never reports', async () => {
    const w = (world = new World());
    await w.startDisplay();
    await w.startBus();
    const started = Date.now();
    const host = w.start(hostBinary, []);
    await waitFor('the hidden window', () => (w.windows(false).length === 1 ? true : undefined));
    expect(w.windows(true)).toEqual([]);
    await waitFor('the reveal', () => (w.windows(true).length === 1 ? true : undefined), 10_000);
    expect(Date.now() - started).toBeGreaterThanOrEqual(2900);
    expect(host.exitCode).toBeNull();
  });

  it('a second start hands its arguments to the first and ends with 0', async () => {
    const { world, driver } = await setUp();
    await driver.invoke('app_ready');
    await shownWindow(world);

    const before = world.windows(false);
    const second = world.run(hostBinary, ['jabberden://invite/abc123']);
    expect(second.status).toBe(0);
    const links = await waitFor('the deep link', () =>
      driver
        .run<string[][]>('return window.__fixture.deepLinks')
        .then((l) => (l.length ? l : undefined)),
    );
    expect(links).toEqual([['jabberden://invite/abc123']]);
    expect(await driver.invoke('plugin:deep-link|get_current')).toEqual({
      ok: true,
      value: ['jabberden://invite/abc123'],
    });
    // No second window appeared, and the one there is still shows.
    expect(world.windows(false)).toEqual(before);
    expect(world.windows(true)).toHaveLength(1);
  });
});

describe('between runs', () => {
  it('restores size and position, still starts hidden, and keeps local storage', async () => {
    const w = (world = new World({ JABBERDEN_TEST_REVEAL_DELAY_MS: '60000' }));
    mkdirSync(w.appFolder, { recursive: true });
    const stateFile = join(w.appFolder, '.window-state.json');
    writeFileSync(
      stateFile,
      JSON.stringify({
        main: {
          width: 1100,
          height: 700,
          x: 50,
          y: 60,
          prev_x: 50,
          prev_y: 60,
          maximized: false,
          visible: true,
          decorated: true,
          fullscreen: true,
        },
      }),
    );
    await w.startDisplay();
    await w.startBus();
    let d = (driver = new Driver(w));
    await d.start();
    await d.pageReady();
    expect(w.windows(true)).toEqual([]);
    await d.invoke('app_ready');
    const id = await shownWindow(w);
    expect(w.geometry(id)).toEqual({ width: 1100, height: 700, x: 50, y: 60 });
    expect(w.property(id, '_NET_WM_STATE')).not.toContain('MAXIMIZED');
    await d.run(`localStorage.setItem('jabberden.smoke', 'bewaard')`);

    // Closing the window writes the state file again.
    writeFileSync(stateFile, '{}');
    await d.stop();
    const saved = await waitFor('the saved window state', () => {
      const text = existsSync(stateFile) ? readFileSync(stateFile, 'utf8') : '{}';
      const main = (JSON.parse(text) as { main?: Record<string, unknown> }).main;
      return main ? main : undefined;
    });
    expect(saved).toMatchObject({ width: 1100, height: 700, x: 50, y: 60, maximized: false });
    expect(Object.keys(saved).sort()).toEqual([
      'decorated',
      'fullscreen',
      'height',
      'maximized',
      'prev_x',
      'prev_y',
      'visible',
      'width',
      'x',
      'y',
    ]);

    // The first run is over once it has let go of the single-instance socket.
    await waitFor('the first run to end', () =>
      existsSync(join(w.env.XDG_RUNTIME_DIR!, 'dev.moorfink.pellow.sock')) ? undefined : true,
    );
    d = driver = new Driver(w);
    await d.start();
    await d.pageReady();
    expect(await d.run<string>(`return localStorage.getItem('jabberden.smoke')`)).toBe('bewaard');
  });
});

describe('a position off every screen', () => {
  it('opens on the screen instead, with the logo as its icon', async () => {
    const { world: w, driver: d } = await setUp({
      before: (w) => {
        mkdirSync(w.appFolder, { recursive: true });
        // A monitor to the lower right that is gone now (the display is 1920x1080).
        writeFileSync(
          join(w.appFolder, '.window-state.json'),
          JSON.stringify({
            main: { width: 1100, height: 700, x: 5000, y: 3000, maximized: false },
          }),
        );
      },
    });
    await d.invoke('app_ready');
    const id = await shownWindow(w);
    expect(w.geometry(id)).toEqual({ width: 1100, height: 700, x: 820, y: 380 });
    const icon = w.property(id, '_NET_WM_ICON');
    for (const size of [16, 32, 64]) expect(icon).toContain(`Icon (${size} x ${size})`);
  });
});

describe('quit before the reveal', () => {
  it('leaves the remembered geometry as it was', async () => {
    const w = (world = new World({ JABBERDEN_TEST_REVEAL_DELAY_MS: '60000' }));
    mkdirSync(w.appFolder, { recursive: true });
    const stateFile = join(w.appFolder, '.window-state.json');
    const remembered = JSON.stringify({
      main: { width: 1100, height: 700, x: 50, y: 60, prev_x: 50, prev_y: 60, maximized: false },
    });
    writeFileSync(stateFile, remembered);
    await w.startDisplay();
    await w.startBus();
    const d = (driver = new Driver(w));
    await d.start();
    await d.pageReady();
    expect(w.windows(true)).toEqual([]);
    await d.stop();
    await waitFor('the run to end', () =>
      existsSync(join(w.env.XDG_RUNTIME_DIR!, 'dev.moorfink.pellow.sock')) ? undefined : true,
    );
    expect(readFileSync(stateFile, 'utf8')).toBe(remembered);
  });
});

describe('maximised between runs', () => {
  it('starts maximised when it was maximised', async () => {
    const { world: w, driver: d } = await setUp({
      before: (w) => {
        mkdirSync(w.appFolder, { recursive: true });
        writeFileSync(
          join(w.appFolder, '.window-state.json'),
          JSON.stringify({ main: { width: 1000, height: 650, x: 0, y: 0, maximized: true } }),
        );
      },
    });
    await d.invoke('app_ready');
    const id = await shownWindow(w);
    const state = w.property(id, '_NET_WM_STATE');
    expect(state).toContain('_NET_WM_STATE_MAXIMIZED_VERT');
    expect(state).toContain('_NET_WM_STATE_MAXIMIZED_HORZ');

    // Closing keeps it maximised with the normal size underneath.
    const stateFile = join(w.appFolder, '.window-state.json');
    writeFileSync(stateFile, '{}');
    await d.stop();
    const saved = await waitFor('the saved window state', () => {
      const main = (JSON.parse(readFileSync(stateFile, 'utf8')) as { main?: object }).main;
      return main ? main : undefined;
    });
    expect(saved).toMatchObject({ width: 1000, height: 650, maximized: true, fullscreen: false });
  });
});

describe('start-up failures', () => {
  it('ends with 101 when the context cannot be built', () => {
    const w = (world = new World({ JABBERDEN_TEST_SERVICE_ORIGIN: 'ftp://nowhere' }));
    const r = w.run(hostBinary, []);
    expect(r.status).toBe(101);
    expect(r.stderr).toContain('the service origin "ftp://nowhere" is not an http(s) origin');
  });
});

describe('embedded client', () => {
  it('answers /settings with index.html and the policy, which the web view enforces', async () => {
    const origin = 'http://127.0.0.1:47911';
    const { driver } = await setUp({ env: { JABBERDEN_TEST_SERVICE_ORIGIN: origin } });
    await driver.navigate('jabberden-app://localhost/settings');
    await driver.pageReady();
    const page = await driver.run<{
      title: string;
      path: string;
      origin: string;
      version: string;
      platform: string;
    }>(
      `return { title: document.title, path: location.pathname, origin: window.__JABBERDEN_HOST__.serviceOrigin,
                version: window.__JABBERDEN_HOST__.version, platform: window.__JABBERDEN_HOST__.platform };`,
    );
    expect(page).toEqual({
      title: 'Jabberden fixture',
      path: '/settings',
      origin,
      version: buildSetting('JABBERDEN_VERSION'),
      platform: 'other',
    });

    // A fetch the policy forbids is refused, and the violation names the whole policy.
    const violation = await driver.run<{ directive: string; policy: string }>(`
      await fetch('https://forbidden.example/x').catch(() => {});
      for (let i = 0; i < 50 && window.__fixture.policies.length === 0; i++) await new Promise((r) => setTimeout(r, 50));
      return window.__fixture.policies[0];`);
    expect(violation.directive).toBe('connect-src');
    expect(violation.policy).toBe(expectedCsp(origin));

    // This engine lets no fetch reach the app scheme, so the licence is read as a page.
    await driver.navigate('jabberden-app://localhost/licenses/THIRD-PARTY.txt');
    const licence = await waitFor('the licence', () =>
      driver
        .run<string>(
          `return location.pathname === '/licenses/THIRD-PARTY.txt' ? document.documentElement.textContent : null`,
        )
        .then((t) => t || undefined),
    );
    expect(licence.trim()).toBe(
      readFileSync(join(repoRoot, 'e2e/host/fixture/licenses/THIRD-PARTY.txt'), 'utf8').trim(),
    );
  });

  it('refuses unknown commands, bad arguments and foreign navigations', async () => {
    const { driver } = await setUp();
    expect(await driver.invoke('rm_rf')).toEqual({ ok: false, value: 'unknown command rm_rf' });
    expect(await driver.invoke('secret_get', { key: 7 })).toEqual({
      ok: false,
      value: 'invalid args for command secret_get: `key` must be a string',
    });
    // Half an emoji cannot cross to the host; the call fails instead of waiting for ever.
    expect(
      await driver.run<string>(
        `return await window.__JABBERDEN_HOST__.invoke('secret_set', { key: 'session.token', value: 'half \\ud83d' }).then(() => 'answered', (e) => e.message)`,
      ),
    ).toBe('invalid args for command secret_set: text that is not valid Unicode');
    expect(await driver.invoke('plugin:opener|open_url', { url: 'mailto:a@b.nl' })).toEqual({
      ok: false,
      value: 'Alleen webadressen kunnen open: mailto:',
    });
    await driver.run(
      `location.href = 'file:///etc/hostname'; await new Promise((r) => setTimeout(r, 500));`,
    );
    expect(await driver.run<string>('return location.href')).toBe('jabberden-app://localhost/');
    // The page cannot replace the bridge.
    expect(
      await driver.run<boolean>(
        `try { window.__JABBERDEN_HOST__ = {}; } catch {} return Object.isFrozen(window.__JABBERDEN_HOST__);`,
      ),
    ).toBe(true);
  });

  it('sends links the member follows to the default browser and stays where it is', async () => {
    let opened: () => string[] = () => [];
    const { world: w, driver: d } = await setUp({ before: (w) => (opened = w.fakeBrowser()) });
    await d.invoke('app_ready');
    const id = await shownWindow(w);
    const windowsBefore = w.windows(false);
    /** Puts a link over the whole page and clicks it as the member would, with the pointer. */
    const clickLink = async (href: string, target = '') => {
      await d.run(`
        const a = document.createElement('a');
        a.id = 'link';
        a.href = ${JSON.stringify(href)};
        a.target = ${JSON.stringify(target)};
        a.style.cssText = 'position:fixed;inset:0;display:block;background:#222';
        document.body.appendChild(a);`);
      w.run('xdotool', ['mousemove', '--window', id, '300', '300', 'click', '1']);
      await waitFor('the browser to be asked for ' + href, () =>
        opened().includes(href) ? true : undefined,
      );
      await d.run(`document.getElementById('link').remove()`);
    };
    await clickLink('https://example.org/pagina');
    // One that asks for a new window as well.
    await clickLink('https://example.org/nieuw-venster', '_blank');
    expect(
      await d.invoke('plugin:opener|open_url', { url: 'http://example.org/via-opener' }),
    ).toEqual({ ok: true, value: null });
    await waitFor('the opener', () =>
      opened().includes('http://example.org/via-opener') ? true : undefined,
    );

    // Without the member: a script's click, a timer, a window a script opens, once the
    // member's last click is a while ago. Quietly refused.
    await sleep(1500);
    await d.run(`
      const a = document.createElement('a');
      a.href = 'https://example.org/script-klik';
      document.body.appendChild(a);
      a.click();
      setTimeout(() => { location.href = 'https://example.org/timer'; }, 1500);
      setTimeout(() => { window.open('https://example.org/venster'); }, 1500);
      await new Promise((r) => setTimeout(r, 2500));`);
    expect(opened().sort()).toEqual([
      'http://example.org/via-opener',
      'https://example.org/nieuw-venster',
      'https://example.org/pagina',
    ]);
    expect(await d.run<string>('return location.href')).toBe('jabberden-app://localhost/');
    expect(w.windows(false)).toEqual(windowsBefore);
  });

  it('keeps frames of embedded pages inside the view, and the main frame on its own origin', async () => {
    const hits: string[] = [];
    const service = createServer((req, res) => {
      hits.push(req.url ?? '');
      res.setHeader('content-type', 'text/html');
      if (req.url?.startsWith('/embed/')) {
        // A player page with a player frame of its own, which tries to take over the window.
        res.end(`<!doctype html><title>speler</title><iframe src="/nested"></iframe>
          <script>setTimeout(() => { try { top.location.href = 'https://example.org/overname'; } catch {} }, 200);</script>`);
      } else if (req.url === '/nested') {
        res.end(`<!doctype html><p>nested</p>
          <script>setTimeout(() => { location.href = 'https://example.org/genest'; }, 100);</script>`);
      } else {
        res.end('<!doctype html><title>elders</title>');
      }
    });
    await new Promise<void>((r) => service.listen(0, '127.0.0.1', () => r()));
    try {
      const { port } = service.address() as AddressInfo;
      const origin = `http://127.0.0.1:${port}`;
      world = new World({ JABBERDEN_TEST_SERVICE_ORIGIN: origin });
      const opened = world.fakeBrowser();
      await world.startDisplay();
      await world.startBus();
      const d = (driver = new Driver(world));
      await d.start();
      await d.pageReady();

      const loaded = await d.run<boolean>(`
        const f = document.createElement('iframe');
        f.src = '${origin}/embed/youtube?v=abc';
        const done = new Promise((r) => f.addEventListener('load', () => r(true)));
        document.body.appendChild(f);
        return await Promise.race([done, new Promise((r) => setTimeout(() => r(false), 5000))]);`);
      expect(loaded).toBe(true);
      await waitFor('the nested frame', () => (hits.includes('/nested') ? true : undefined));
      // The nested frame navigated inside the view (or was refused); nothing left the window.
      await sleep(1000);

      // A script of our own page taking the main frame elsewhere is refused quietly too.
      await d.run(
        `location.href = '${origin}/downloads'; await new Promise((r) => setTimeout(r, 500));`,
      );
      expect(hits).not.toContain('/downloads');
      expect(opened()).toEqual([]);
      await d.pageReady();
      expect(await d.run<string>('return location.href')).toBe('jabberden-app://localhost/');
    } finally {
      service.close();
    }
  });

  it('lets our own page use the microphone and refuses every other feature', async () => {
    const { driver: d } = await setUp({
      engineFlags: ['--use-fake-device-for-media-stream', '--allow-loopback-in-peer-connection'],
    });
    const refused = await d.run<Record<string, string>>(`
      const outcome = (p) => p.then(() => 'toegestaan', (e) => e.name || String(e));
      const geo = new Promise((resolve) =>
        navigator.geolocation.getCurrentPosition(() => resolve('toegestaan'), (e) => resolve('code ' + e.code)));
      return {
        camera: await outcome(navigator.mediaDevices.getUserMedia({ video: true })),
        both: await outcome(navigator.mediaDevices.getUserMedia({ audio: true, video: true })),
        screen: await outcome(navigator.mediaDevices.getDisplayMedia({ video: true })),
        notifications: await Notification.requestPermission(),
        geolocation: await geo,
      };`);
    expect(refused).toEqual({
      camera: 'NotAllowedError',
      both: 'NotAllowedError',
      screen: expect.stringMatching(/NotAllowedError|NotSupportedError/),
      notifications: 'denied',
      geolocation: 'code 1',
    });

    // The microphone, through a WebRTC pair in the page: a remote audio track arrives.
    const call = await d.run<{ ice: string; kind: string; codecs: string[] }>(`
      const mic = await navigator.mediaDevices.getUserMedia({ audio: true });
      const a = new RTCPeerConnection();
      const b = new RTCPeerConnection();
      a.onicecandidate = (e) => e.candidate && b.addIceCandidate(e.candidate);
      b.onicecandidate = (e) => e.candidate && a.addIceCandidate(e.candidate);
      const track = new Promise((r) => (b.ontrack = (e) => r(e.track)));
      for (const t of mic.getTracks()) a.addTrack(t, mic);
      const offer = await a.createOffer();
      await a.setLocalDescription(offer);
      await b.setRemoteDescription(offer);
      const answer = await b.createAnswer();
      await b.setLocalDescription(answer);
      await a.setRemoteDescription(answer);
      const connected = new Promise((resolve, reject) => {
        const check = () => {
          if (['connected', 'completed'].includes(b.iceConnectionState)) resolve(b.iceConnectionState);
          if (b.iceConnectionState === 'failed') reject(new Error('ICE failed'));
        };
        b.oniceconnectionstatechange = check;
        check();
      });
      const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error('no connection in 10 s')), 10000));
      const ice = await Promise.race([connected, timeout]);
      const remote = await track;
      const codecs = [...offer.sdp.matchAll(/a=rtpmap:\\d+ ([\\w-]+)\\//g)].map((m) => m[1].toLowerCase());
      return { ice, kind: remote.kind, codecs };`);
    expect(call.ice).toMatch(/connected|completed/);
    expect(call.kind).toBe('audio');
    expect(call.codecs).toEqual(expect.arrayContaining(['opus', 'red']));
  });

  it('keeps settings.json through the store operations', async () => {
    const { world, driver } = await setUp();
    const p = { path: 'settings.json' };
    expect(
      await driver.invoke('plugin:store|set', { ...p, key: 'app.background', value: false }),
    ).toEqual({ ok: true, value: null });
    expect(await driver.invoke('plugin:store|get', { ...p, key: 'app.background' })).toEqual({
      ok: true,
      value: false,
    });
    expect(await driver.invoke('plugin:store|entries', p)).toEqual({
      ok: true,
      value: [['app.background', false]],
    });
    expect(await driver.invoke('plugin:store|get', { path: '../x.json', key: 'a' })).toMatchObject({
      ok: false,
    });
    expect(JSON.parse(readFileSync(join(world.appFolder, 'settings.json'), 'utf8'))).toEqual({
      'app.background': false,
    });
  });
});

describe('secret store', () => {
  it('round-trips a secret through a real gnome-keyring', async () => {
    const { world, driver } = await setUp({ keyring: true });
    const key = { key: 'session.token' };
    expect(await driver.invoke('secret_get', key)).toEqual({ ok: true, value: null });
    expect(await driver.invoke('secret_set', { ...key, value: 'geheim-token-Ω-😀' })).toEqual({
      ok: true,
      value: null,
    });
    expect(await driver.invoke('secret_get', key)).toEqual({
      ok: true,
      value: 'geheim-token-Ω-😀',
    });

    const seen = world.run('secret-tool', [
      'lookup',
      'service',
      'dev.moorfink.pellow',
      'account',
      'session.token',
    ]);
    expect(seen.stdout).toBe('geheim-token-Ω-😀');

    expect(await driver.invoke('secret_set', { key: 'Session.Token', value: 'x' })).toEqual({
      ok: false,
      value:
        'Die sleutelnaam kan niet: 1 tot 64 tekens uit a-z, 0-9, punt, liggend streepje en koppelteken.',
    });
    expect(await driver.invoke('secret_set', { ...key, value: 'x'.repeat(1281) })).toEqual({
      ok: false,
      value: 'Dat geheim is te lang voor de sleutelhanger: hoogstens 1280 tekens.',
    });

    // Calls may overlap; each lands under its own key.
    const keys = ['spotify.a', 'spotify.b', 'spotify.c', 'spotify.d', 'spotify.e'];
    const overlapping = await driver.run<unknown[]>(`
      const host = window.__JABBERDEN_HOST__;
      const keys = ${JSON.stringify(keys)};
      await Promise.all(keys.map((key) => host.invoke('secret_set', { key, value: 'waarde-' + key })));
      return await Promise.all(keys.map((key) => host.invoke('secret_get', { key })));`);
    expect(overlapping).toEqual(keys.map((k) => `waarde-${k}`));

    expect(await driver.invoke('secret_delete', key)).toEqual({ ok: true, value: null });
    expect(await driver.invoke('secret_delete', key)).toEqual({ ok: true, value: null });
    expect(await driver.invoke('secret_get', key)).toEqual({ ok: true, value: null });
    const gone = world.run('secret-tool', [
      'lookup',
      'service',
      'dev.moorfink.pellow',
      'account',
      'session.token',
    ]);
    expect(gone.stdout).toBe('');

    // The host's own output reaches this log (a message posted past the bridge, without its
    // token, is reported), and no secret value ever appears in it.
    await driver.run(`
      const transport = qt.webChannelTransport;
      const previous = transport.onmessage;
      try {
        const objects = await new Promise((resolve) => {
          transport.onmessage = (m) => {
            const data = JSON.parse(m.data);
            if (data.id === 'stray-init') resolve(data.data);
          };
          transport.send(JSON.stringify({ type: 3, id: 'stray-init' }));
        });
        const [, post] = objects.jabberden.methods.find(([name]) => name === 'post');
        transport.send(JSON.stringify({ type: 6, object: 'jabberden', method: post, args: ['{}'], id: 'stray-post' }));
      } finally {
        transport.onmessage = previous;
      }`);
    await waitFor('the host to report the stray message', () =>
      driver.log().includes('did not come from the bridge') ? true : undefined,
    );
    for (const value of ['geheim-token-Ω-😀', ...keys.map((k) => `waarde-${k}`)])
      expect(driver.log()).not.toContain(value);
  });

  it('gives up on a keyring that never answers, and keeps answering other commands', async () => {
    const { world, driver } = await setUp({
      keyring: true,
      env: { JABBERDEN_TEST_SECRET_LIMIT_MS: '1500' },
    });
    // A stopped daemon keeps its name on the bus but never replies.
    process.kill(world.keyringPid, 'SIGSTOP');
    try {
      const started = Date.now();
      expect(await driver.invoke('secret_get', { key: 'session.token' })).toEqual({
        ok: false,
        value: 'De sleutelhanger gaf geen antwoord. Mèh.',
      });
      expect(Date.now() - started).toBeLessThan(10_000);
      expect(await driver.invoke('plugin:os|hostname')).toMatchObject({ ok: true });
    } finally {
      process.kill(world.keyringPid, 'SIGCONT');
    }
  });

  it('says so at once when there is no Secret Service', async () => {
    const { driver } = await setUp({ activation: false });
    const started = Date.now();
    expect(await driver.invoke('secret_set', { key: 'session.token', value: 'x' })).toEqual({
      ok: false,
      value: 'Er is geen sleutelhanger op dit systeem. Mèh.',
    });
    expect(await driver.invoke('secret_get', { key: 'session.token' })).toEqual({
      ok: false,
      value: 'Er is geen sleutelhanger op dit systeem. Mèh.',
    });
    expect(Date.now() - started).toBeLessThan(5_000);
  });
});

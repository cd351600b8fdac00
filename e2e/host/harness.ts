// Starts what a host smoke test needs (Xvfb, a session bus, the host with its debugging port) in
// folders of its own, and stops every process it started.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import CDP from 'chrome-remote-interface';
import { tmpdir } from 'node:os';
import { inflateSync } from 'node:zlib';
import { join, resolve } from 'node:path';

export const repoRoot = resolve(import.meta.dirname, '../..');
export const hostBinary =
  process.env.JABBERDEN_HOST_BINARY ?? join(repoRoot, 'build/host-test/jabberden');

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Waits until `check` returns a value other than undefined, or fails after `ms`. */
export async function waitFor<T>(
  what: string,
  check: () => Promise<T | undefined> | T | undefined,
  ms = 10_000,
): Promise<T> {
  const end = Date.now() + ms;
  let last: unknown;
  for (;;) {
    try {
      const v = await check();
      if (v !== undefined) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end)
      throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    await sleep(100);
  }
}

async function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const addr = srv.address();
      srv.close(() =>
        typeof addr === 'object' && addr ? res(addr.port) : rej(new Error('no port')),
      );
    });
  });
}

/** One test's world: its own display, home, config, runtime folder and session bus. */
export class World {
  readonly dir = mkdtempSync(join(tmpdir(), 'jabberden-smoke-'));
  readonly env: NodeJS.ProcessEnv;
  display = '';
  private readonly children: ChildProcess[] = [];

  constructor(extraEnv: Record<string, string> = {}) {
    for (const sub of ['home', 'config', 'data', 'cache', 'runtime'])
      mkdirSync(join(this.dir, sub));
    chmodSync(join(this.dir, 'runtime'), 0o700);
    this.env = {
      PATH: process.env.PATH,
      HOME: join(this.dir, 'home'),
      XDG_CONFIG_HOME: join(this.dir, 'config'),
      XDG_DATA_HOME: join(this.dir, 'data'),
      XDG_CACHE_HOME: join(this.dir, 'cache'),
      XDG_RUNTIME_DIR: join(this.dir, 'runtime'),
      LANG: 'C.UTF-8',
      // No accessibility bridge under Xvfb.
      NO_AT_BRIDGE: '1',
      // The engine refuses to run as root with its sandbox on (CI runs as root; users never do).
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
      ...extraEnv,
    };
  }

  get appFolder() {
    return join(this.dir, 'config', 'dev.moorfink.pellow');
  }

  /** A process in its own process group, so that stop() can end it with all its children. */
  start(cmd: string, args: string[], opts: { stdin?: string; env?: NodeJS.ProcessEnv } = {}) {
    const child = spawn(cmd, args, {
      env: opts.env ?? this.env,
      detached: true,
      stdio: [opts.stdin === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe', 'pipe'],
    });
    if (opts.stdin !== undefined) child.stdin!.end(opts.stdin);
    let log = '';
    child.stdout!.on('data', (d) => (log += d));
    child.stderr!.on('data', (d) => (log += d));
    (child as ChildProcess & { log: () => string }).log = () => log;
    this.children.push(child);
    return child as ChildProcess & { log: () => string };
  }

  /**
   * Makes a script the default browser for http and https; it appends every address it is
   * given to a file. Returns a reader of the addresses opened so far.
   */
  fakeBrowser(): () => string[] {
    const log = join(this.dir, 'opened.txt');
    const script = join(this.dir, 'browser.sh');
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> ${JSON.stringify(log)}\n`, {
      mode: 0o755,
    });
    mkdirSync(join(this.dir, 'data', 'applications'), { recursive: true });
    writeFileSync(
      join(this.dir, 'data', 'applications', 'smoke-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=Smoke browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
    );
    writeFileSync(
      join(this.dir, 'config', 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/http=smoke-browser.desktop\nx-scheme-handler/https=smoke-browser.desktop\n',
    );
    return () => {
      try {
        return readFileSync(log, 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    };
  }

  async startDisplay() {
    const xvfb = this.start(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
      {},
    );
    const number = await new Promise<string>((res, rej) => {
      let out = '';
      xvfb.stdio[3]!.on('data', (d) => {
        out += d;
        if (out.includes('\n')) res(out.trim());
      });
      xvfb.on('exit', (code) => rej(new Error(`Xvfb ended (${code}): ${xvfb.log()}`)));
    });
    this.display = `:${number}`;
    this.env.DISPLAY = this.display;
    // No window manager runs here; say what a desktop's would support, so that the toolkit
    // states maximised and full-screen windows as it does on a desktop.
    const r = this.run('xprop', [
      '-root',
      '-f',
      '_NET_SUPPORTED',
      '32a',
      '-set',
      '_NET_SUPPORTED',
      '_NET_WM_STATE,_NET_WM_STATE_MAXIMIZED_VERT,_NET_WM_STATE_MAXIMIZED_HORZ,_NET_WM_STATE_FULLSCREEN',
    ]);
    if (r.status !== 0) throw new Error(`xprop failed: ${r.stderr}`);
  }

  /**
   * A window manager (openbox) on this world's display, for tests that minimise the window as
   * a member does. Waits until it manages the screen.
   */
  async startWindowManager() {
    const wm = this.start('openbox', ['--sm-disable']);
    await waitFor('the window manager', () => {
      if (wm.exitCode !== null) throw new Error(`openbox ended: ${wm.log()}`);
      const r = this.run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
      return r.stdout.includes('window id') ? true : undefined;
    });
  }

  /** Process id of the keyring daemon started by startBus(true). */
  keyringPid = 0;

  /**
   * A private session bus; with `keyring` a gnome-keyring unlocked with a password. With
   * `activation: false` the bus can start no services, so there is no Secret Service at all.
   */
  async startBus(keyring = false, opts: { activation?: boolean } = {}) {
    const addressFile = join(this.dir, 'bus-address');
    const pidFile = join(this.dir, 'keyring-pid');
    const script = [
      `printf '%s' "$DBUS_SESSION_BUS_ADDRESS" > ${JSON.stringify(addressFile)}`,
      keyring
        ? `printf smoke-password | gnome-keyring-daemon --foreground --unlock --components=secrets & echo $! > ${JSON.stringify(pidFile)}; wait`
        : 'sleep 86400 & wait',
    ].join('\n');
    const busArgs: string[] = [];
    if (opts.activation === false) {
      // A bus that knows no activatable services: nothing answers for the Secret Service.
      const config = join(this.dir, 'bus.conf');
      mkdirSync(join(this.dir, 'no-services'));
      writeFileSync(
        config,
        `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${join(this.dir, 'runtime')}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${join(this.dir, 'no-services')}</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`,
      );
      busArgs.push(`--config-file=${config}`);
    }
    this.start('dbus-run-session', [...busArgs, '--', 'sh', '-c', script]);
    const address = await waitFor('the session bus', () => {
      try {
        const a = readFileSync(addressFile, 'utf8');
        return a.length > 0 ? a : undefined;
      } catch {
        return undefined;
      }
    });
    this.env.DBUS_SESSION_BUS_ADDRESS = address;
    if (keyring) {
      this.keyringPid = Number(
        await waitFor('the keyring pid', () => {
          try {
            return readFileSync(pidFile, 'utf8').trim() || undefined;
          } catch {
            return undefined;
          }
        }),
      );
      await waitFor('the keyring', () => {
        const r = this.run('secret-tool', ['search', '--all', 'service', 'smoke-probe']);
        return r.status === 0 || r.status === 1 ? true : undefined;
      });
    }
  }

  /**
   * The test's notification server (notification-server.py) on this world's session bus.
   * Returns what it was asked so far, and a click on one of its notifications.
   */
  async startNotificationServer() {
    const record = join(this.dir, 'notifications.jsonl');
    // Debian's own interpreter, which has python3-dbus and python3-gi (not one on PATH first).
    const server = this.start('/usr/bin/python3', [
      join(import.meta.dirname, 'notification-server.py'),
      record,
    ]);
    const calls = (): NotificationCall[] => {
      try {
        return readFileSync(record, 'utf8')
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line) as NotificationCall);
      } catch {
        return [];
      }
    };
    await waitFor('the notification server', () => {
      if (server.exitCode !== null)
        throw new Error(`the notification server ended: ${server.log()}`);
      return calls().some((c) => c.call === 'ready') ? true : undefined;
    });
    const click = (id: number): boolean => {
      const r = this.run('dbus-send', [
        '--session',
        '--print-reply',
        '--dest=org.freedesktop.Notifications',
        '/org/freedesktop/Notifications',
        'org.jabberden.Smoke.Click',
        `uint32:${id}`,
      ]);
      if (r.status !== 0) throw new Error(`dbus-send failed: ${r.stderr}`);
      return r.stdout.includes('boolean true');
    };
    return { calls, click };
  }

  run(cmd: string, args: string[], opts: { timeout?: number } = {}) {
    return spawnSync(cmd, args, {
      env: this.env,
      encoding: 'utf8',
      timeout: opts.timeout ?? 10_000,
    });
  }

  /**
   * Window ids of the host's top-level windows titled "Jabberden" (not the toolkit's hidden
   * group leader, which has no class); `visible` only mapped ones.
   */
  windows(visible: boolean): string[] {
    const args = ['search', '--all', ...(visible ? ['--onlyvisible'] : []), '--name', '--class'];
    args.push('^Jabberden$');
    const r = this.run('xdotool', args);
    return r.stdout.split('\n').filter(Boolean);
  }

  /** One X property of a window, as xprop prints it. */
  property(id: string, name: string): string {
    return this.run('xprop', ['-id', id, name]).stdout.trim();
  }

  geometry(id: string) {
    const out = this.run('xwininfo', ['-id', id]).stdout;
    const num = (label: string) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)?.[1]);
    return {
      width: num('Width'),
      height: num('Height'),
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
    };
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) continue;
      const ended = new Promise((r) => child.once('exit', r));
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        continue;
      }
      const timer = setTimeout(() => {
        try {
          process.kill(-child.pid!, 'SIGKILL');
        } catch {
          /* already gone */
        }
      }, 3000);
      await ended;
      clearTimeout(timer);
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

/** One line of the test notification server's record. */
export interface NotificationCall {
  call: 'ready' | 'Notify' | 'CloseNotification';
  id?: number;
  app?: string;
  summary?: string;
  body?: string;
  actions?: string[];
  sender?: string;
}

/** What the host's test build is started with. */
export interface HostOptions {
  /** Command-line arguments (deep links). */
  args?: string[];
  /** Flags for the web view's engine, such as a fake microphone. */
  engineFlags?: string[];
}

/**
 * The host's test build, started with its remote-debugging port and driven over the DevTools
 * protocol (page-level commands; this engine has no browser-level automation).
 */
export class Driver {
  private client: CDP.Client | undefined;
  private host: (ChildProcess & { log: () => string }) | undefined;
  port = 0;

  constructor(
    private readonly world: World,
    private readonly options: HostOptions = {},
  ) {}

  /** What the host and its engine wrote to their outputs so far. */
  log: () => string = () => this.host?.log() ?? '';

  /** The running host process. */
  get process() {
    return this.host;
  }

  async start() {
    this.port = await freePort();
    const env: NodeJS.ProcessEnv = {
      ...this.world.env,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${this.port}`,
    };
    if (this.options.engineFlags?.length)
      env.QTWEBENGINE_CHROMIUM_FLAGS = this.options.engineFlags.join(' ');
    const host = (this.host = this.world.start(hostBinary, this.options.args ?? [], { env }));
    const target = await waitFor(
      'the host page',
      async () => {
        if (host.exitCode !== null) throw new Error(`the host ended: ${host.log()}`);
        const list = await CDP.List({ host: '127.0.0.1', port: this.port }).catch(() => []);
        return list.find((t) => t.type === 'page' && t.url.startsWith('jabberden-app://'));
      },
      20_000,
    );
    this.client = await CDP({ host: '127.0.0.1', port: this.port, target: target.id, local: true });
  }

  private get cdp(): CDP.Client {
    if (!this.client) throw new Error('the driver has not started');
    return this.client;
  }

  /** Runs an async function body in the page: `return await …` works inside. */
  async run<T = unknown>(body: string): Promise<T> {
    const expression = `(async () => { ${body} })().then(
        (v) => ({ ok: true, v: v === undefined ? null : v }),
        (e) => ({ ok: false, v: String(e && e.message !== undefined ? e.message : e) }))`;
    const r = await this.cdp.Runtime.evaluate({
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
    const value = r.result.value as { ok: boolean; v: T };
    if (!value.ok) throw new Error(String(value.v));
    return value.v;
  }

  /** Invokes a host command; resolves with {ok, value} rather than throwing. */
  invoke(cmd: string, args: unknown = {}) {
    return this.run<{ ok: boolean; value: unknown }>(
      `try { return { ok: true, value: await window.__JABBERDEN_HOST__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}) }; }
       catch (e) { return { ok: false, value: e.message }; }`,
    );
  }

  /** The colour [r, g, b] at (x, y) of a screenshot of the view. */
  async pixel(x: number, y: number): Promise<[number, number, number]> {
    const shot = await this.cdp.Page.captureScreenshot({ format: 'png' });
    return pngPixel(Buffer.from(shot.data, 'base64'), x, y);
  }

  async navigate(url: string) {
    await this.cdp.Page.navigate({ url });
  }

  async pageReady() {
    await waitFor('the page', () =>
      this.run<boolean>('return window.__fixture?.moduleRan === true').then((v) => v || undefined),
    );
  }

  /** Asks the host to end, as the system does at log-out, and waits until it has. */
  async stop() {
    await this.client?.close().catch(() => undefined);
    this.client = undefined;
    const host = this.host;
    this.host = undefined;
    if (!host || host.exitCode !== null || host.signalCode !== null || host.pid === undefined)
      return;
    const ended = new Promise((r) => host.once('exit', r));
    host.kill('SIGTERM');
    const timer = setTimeout(() => {
      try {
        process.kill(-host.pid!, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }, 10_000);
    await ended;
    clearTimeout(timer);
  }
}

let settings: Record<string, string | undefined> | null = null;

/** One build setting, resolved the way the host build resolved it. */
export function buildSetting(key: string): string {
  if (settings === null) {
    const r = spawnSync('node', [join(repoRoot, 'scripts/settings.mjs')], { encoding: 'utf8' });
    settings = JSON.parse(r.stdout) as Record<string, string | undefined>;
  }
  const v = settings[key];
  if (v === undefined) throw new Error(`build setting ${key} is missing`);
  return v;
}

/** The policy the host must attach, built from the same settings as the host. */
export function expectedCsp(serviceOrigin: string): string {
  const get = buildSetting;
  const ws = serviceOrigin.replace(/^https:/, 'wss:').replace(/^http:/, 'ws:');
  const sub = (d: string) => `https://*.${d}`;
  const spotifyImages = get('JABBERDEN_SPOTIFY_IMAGE_DOMAINS')
    .split(/\s+/)
    .filter(Boolean)
    .map(sub);
  const d = ['dumpert:', 'http://dumpert.localhost'];
  return [
    `base-uri 'none'`,
    [
      'connect-src',
      `'self'`,
      'jabberden-ipc:',
      'jabberden-ipc://localhost',
      serviceOrigin,
      ws,
      get('JABBERDEN_SPOTIFY_API_ORIGIN'),
      get('JABBERDEN_SPOTIFY_ACCOUNTS_ORIGIN'),
      'blob:',
      ...d,
    ].join(' '),
    `default-src 'self'`,
    `font-src 'self'`,
    `form-action 'none'`,
    `frame-ancestors 'none'`,
    `frame-src ${serviceOrigin}`,
    [
      'img-src',
      `'self'`,
      'data:',
      'blob:',
      serviceOrigin,
      sub(get('JABBERDEN_YOUTUBE_IMAGE_DOMAIN')),
      sub(get('JABBERDEN_DUMPERT_DOMAIN')),
      sub(get('JABBERDEN_SOUNDCLOUD_MEDIA_DOMAIN')),
      ...spotifyImages,
      ...d,
    ].join(' '),
    ['media-src', `'self'`, 'blob:', serviceOrigin, get('JABBERDEN_DUMPERT_MEDIA_HOST'), ...d].join(
      ' ',
    ),
    `object-src 'none'`,
    `script-src 'self' 'wasm-unsafe-eval'`,
    `style-src 'self' 'unsafe-inline'`,
    `worker-src 'self' blob:`,
  ].join('; ');
}

export { writeFileSync, readFileSync, sleep };

/** Reads one pixel of an 8-bit RGB or RGBA PNG (enough for the view's screenshots). */
export function pngPixel(png: Buffer, x: number, y: number): [number, number, number] {
  let pos = 8;
  let width = 0;
  let bpp = 0;
  const idat: Buffer[] = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos);
    const type = png.toString('latin1', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      const depth = data[8];
      const colour = data[9];
      if (depth !== 8 || (colour !== 2 && colour !== 6)) throw new Error('unsupported PNG');
      bpp = colour === 6 ? 4 : 3;
    } else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  let prev = Buffer.alloc(stride);
  for (let row = 0; row <= y; row++) {
    const filter = raw[row * (stride + 1)];
    const line = Buffer.from(raw.subarray(row * (stride + 1) + 1, (row + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? line[i - bpp]! : 0;
      const b = prev[i]!;
      const c = i >= bpp ? prev[i - bpp]! : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i]! + add) & 0xff;
    }
    prev = line;
  }
  const at = x * bpp;
  return [prev[at]!, prev[at + 1]!, prev[at + 2]!];
}

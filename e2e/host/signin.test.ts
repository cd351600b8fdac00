// Signing in inside the real host (test build carrying the real client) under Xvfb,
// against a fresh development service; the token must land in the Secret Service.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startService, type ServiceInstance } from '../fixtures/service.ts';

const repoRoot = resolve(import.meta.dirname, '../..');
const clientDist = join(repoRoot, 'client/dist');
const buildDir = join(repoRoot, 'build/host-signin');
const binary = join(buildDir, 'jabberden');

// The harness drives the binary named in the environment; this file gets its own process.
process.env.JABBERDEN_HOST_BINARY = binary;
const { Driver, World, waitFor } = await import('./harness');

let service: ServiceInstance | undefined;

function buildHost(): void {
  const run = (args: string[]) => {
    const r = spawnSync('cmake', args, { cwd: repoRoot, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`cmake ${args.join(' ')} failed:\n${r.stdout}\n${r.stderr}`);
  };
  run(['-S', 'host', '-B', buildDir, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DJABBERDEN_TEST_BUILD=ON',
    '-DJABBERDEN_BUILD_TESTS=OFF', `-DJABBERDEN_CLIENT_DIST=${clientDist}`]);
  run(['--build', buildDir, '-j', String(Math.max(2, Math.min(8, (globalThis.navigator?.hardwareConcurrency ?? 2))))]);
}

/** Every file under `dir` whose bytes contain `needle`. */
function filesContaining(dir: string, needle: string): string[] {
  const found: string[] = [];
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const s = statSync(p, { throwIfNoEntry: false });
      if (!s) continue;
      if (s.isDirectory()) walk(p);
      else if (s.isFile() && readFileSync(p).includes(needle)) found.push(p);
    }
  };
  walk(dir);
  return found;
}

const haveClient = existsSync(join(clientDist, 'index.html'));

describe.skipIf(!haveClient)('sign-in inside the host', () => {
  beforeAll(async () => {
    buildHost();
    service = await startService({ rateLimits: false });
  }, 300_000);
  afterAll(async () => {
    await service?.stop();
  });

  it('signs in, keeps the token in the Secret Service only, and restores it on the next start', async () => {
    const svc = service!;
    const world = new World({ JABBERDEN_TEST_SERVICE_ORIGIN: svc.url });
    let driver = new Driver(world);
    try {
      await world.startDisplay();
      await world.startBus(true);
      await driver.start();

      const heading = () => driver.run<string | null>(`return document.querySelector('h1')?.textContent ?? null`);
      await waitFor('the sign-in screen', () => heading().then((h) => (h === 'Welkom terug!' ? h : undefined)), 20_000);
      expect(await driver.run(`return document.querySelector('.so-host')?.textContent`)).toBe('127.0.0.1');

      // Type as a person would: React sees native input events.
      await driver.run(`
        const fill = (label, value) => {
          const input = [...document.querySelectorAll('label')].find((l) => l.textContent === label).control;
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        };
        fill('Gebruikersnaam of e-mailadres', ${JSON.stringify(svc.owner.username.toUpperCase())});
        fill('Wachtwoord', ${JSON.stringify(svc.owner.password)});
        [...document.querySelectorAll('button')].find((b) => b.textContent === 'Inloggen').click();`);
      const shellShown = `return [...document.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === 'Instellingen' || b.textContent === 'Instellingen') || null`;
      await waitFor('the signed-in shell', () => driver.run<boolean | null>(shellShown).then((v) => v ?? undefined), 20_000);

      const lookup = () =>
        world.run('secret-tool', ['lookup', 'service', 'dev.moorfink.pellow', 'account', 'session.token']).stdout.trim();
      const token = await waitFor('the stored token', () => lookup() || undefined);
      const me = await fetch(`${svc.url}/api/me`, { headers: { Authorization: `Bearer ${token}` } });
      expect(me.status).toBe(200);
      expect(((await me.json()) as { username: string }).username).toBe(svc.owner.username);
      const sessions = await fetch(`${svc.url}/api/me/sessions`, { headers: { Authorization: `Bearer ${token}` } });
      const [session] = ((await sessions.json()) as { sessions: { device: string | null }[] }).sessions;
      expect(session?.device).toBeTruthy();

      // Nowhere in the page's storage or in any file of the profile.
      expect(await driver.run(`return Object.keys(localStorage).filter((k) => k.includes('secret'))`)).toEqual([]);
      expect(filesContaining(world.dir, token)).toEqual([]);

      // A new start of the host restores the session from the keyring.
      await driver.stop();
      driver = new Driver(world);
      await driver.start();
      await waitFor('the restored shell', () => driver.run<boolean | null>(shellShown).then((v) => v ?? undefined), 20_000);
      expect(lookup()).toBe(token);
    } finally {
      await driver.stop();
      await world.stop();
    }
  }, 120_000);
});

// Signing in inside the real host (test build carrying the real client) under Xvfb,
// against a fresh development service; the token must land in the Secret Service.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ServiceInstance } from '../fixtures/service.ts';
import { haveClient, realHostBinary, withRealHostAndService, signInScript } from './realClient.ts';
const { Driver, World, waitFor, hostBinary } = await import('./harness');
if (hostBinary !== realHostBinary)
  throw new Error(`the harness drives ${hostBinary}, not the build with the real client`);

let service: ServiceInstance | undefined;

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

/** A script that finds the signed-in header's settings button. */
const shellShown = `return [...document.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === 'Instellingen' || b.textContent === 'Instellingen') || null`;

/** Waits until the host's page shows the signed-in header. */
const shellShows = (driver: InstanceType<typeof Driver>, what: string) =>
  waitFor(what, () => driver.run<boolean | null>(shellShown).then((v) => v ?? undefined), 20_000);

/**
 * Signs in on the sign-in screen, typing as a person would (React sees native
 * input events), and waits for the signed-in shell.
 */
async function signInOnScreen(
  driver: InstanceType<typeof Driver>,
  username: string,
  password: string,
): Promise<void> {
  await driver.run(signInScript(username, password));
  await shellShows(driver, 'the signed-in shell');
}

describe.skipIf(!haveClient)('sign-in inside the host', () => {
  const running = withRealHostAndService();
  beforeEach(() => {
    service = running();
  });

  it('signs in, keeps the token in the Secret Service only, and restores it on the next start', async () => {
    const svc = service!;
    const world = new World({ JABBERDEN_TEST_SERVICE_ORIGIN: svc.url });
    let driver = new Driver(world);
    try {
      await world.startDisplay();
      await world.startBus(true);
      await driver.start();

      const heading = () =>
        driver.run<string | null>(`return document.querySelector('h1')?.textContent ?? null`);
      await waitFor(
        'the sign-in screen',
        () => heading().then((h) => (h === 'Welkom terug!' ? h : undefined)),
        20_000,
      );
      expect(await driver.run(`return document.querySelector('.so-host')?.textContent`)).toBe(
        '127.0.0.1',
      );

      await signInOnScreen(driver, svc.owner.username.toUpperCase(), svc.owner.password);

      const lookup = () =>
        world
          .run('secret-tool', [
            'lookup',
            'service',
            'dev.moorfink.pellow',
            'account',
            'session.token',
          ])
          .stdout.trim();
      const token = await waitFor('the stored token', () => lookup() || undefined);
      const me = await fetch(`${svc.url}/api/me`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      expect(me.status).toBe(200);
      expect(((await me.json()) as { username: string }).username).toBe(svc.owner.username);
      const sessions = await fetch(`${svc.url}/api/me/sessions`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      const [session] = ((await sessions.json()) as { sessions: { device: string | null }[] })
        .sessions;
      expect(session?.device).toBeTruthy();

      // Nowhere in the page's storage or in any file of the profile.
      expect(
        await driver.run(`return Object.keys(localStorage).filter((k) => k.includes('secret'))`),
      ).toEqual([]);
      expect(filesContaining(world.dir, token)).toEqual([]);

      // A new start of the host restores the session from the keyring.
      await driver.stop();
      driver = new Driver(world);
      await driver.start();
      await shellShows(driver, 'the restored shell');
      expect(lookup()).toBe(token);
    } finally {
      await driver.stop();
      await world.stop();
    }
  }, 120_000);

  it('takes invite and reset links handed over by a second start', async () => {
    const svc = service!;
    const owner = (await (
      await fetch(`${svc.url}/api/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ username: svc.owner.username, password: svc.owner.password }),
      })
    ).json()) as { token: string };
    const json = { Authorization: `Bearer ${owner.token}` };
    const registered = (await (
      await fetch(`${svc.url}/api/auth/register`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          inviteCode: svc.invite.code,
          username: 'vera',
          email: 'vera@example.com',
          displayName: 'Vera',
          password: 'het oude wachtwoord',
        }),
      })
    ).json()) as { user: { id: string } };
    const link = (await (
      await fetch(`${svc.url}/api/admin/users/${registered.user.id}/reset-link`, {
        method: 'POST',
        headers: json,
      })
    ).json()) as { url: string };
    if (!link.url)
      throw new Error(`no reset link: ${JSON.stringify(link)} ${JSON.stringify(registered)}`);
    const resetToken = link.url.split('#')[1]!;

    const world = new World({ JABBERDEN_TEST_SERVICE_ORIGIN: svc.url });
    const driver = new Driver(world);
    const text = () => driver.run<string>('return document.body.innerText');
    const showing = (wanted: string, ms = 20_000) =>
      waitFor(
        JSON.stringify(wanted),
        () => text().then((t) => (t.includes(wanted) ? true : undefined)),
        ms,
      );
    try {
      await world.startDisplay();
      await world.startBus(true);
      await driver.start();
      await showing('Welkom terug!');

      // Signed out: an invite link opens the registration with its code.
      expect(world.run(realHostBinary, [`jabberden://invite/${svc.invite.code}`]).status).toBe(0);
      await showing('Account maken');
      expect(await driver.run(`return location.hash`)).toBe(`#/register/${svc.invite.code}`);
      await showing('Uitgenodigd door');

      // Signed in: the invite is refused, the reset link opens the dialog.
      await driver.run(`location.hash = '#/'`);
      await showing('Welkom terug!');
      await signInOnScreen(driver, svc.owner.username, svc.owner.password);
      expect(world.run(realHostBinary, [`jabberden://invite/${svc.invite.code}`]).status).toBe(0);
      await showing('Je bent al binnen');
      await showing('Deze uitnodiging is voor iemand die nog geen account heeft.');

      expect(world.run(realHostBinary, [`jabberden://reset/${resetToken}`]).status).toBe(0);
      await showing('Een herstellink');
      await driver.run(`
        const dialog = document.querySelector('[role="dialog"]');
        const fill = (label, value) => {
          const input = [...dialog.querySelectorAll('label')].find((l) => l.textContent === label).control;
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        };
        if (dialog.querySelector('input[placeholder]')) throw new Error('the dialog asks for the link');
        fill('Nieuw wachtwoord', 'het nieuwe wachtwoord');
        fill('Nog een keer', 'het nieuwe wachtwoord');
        [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Wachtwoord opslaan').click();`);
      await showing('Nieuw wachtwoord opgeslagen');
      expect(await driver.run(`return document.querySelector('[role="dialog"]') === null`)).toBe(
        true,
      );

      const relogin = await fetch(`${svc.url}/api/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ username: 'vera', password: 'het nieuwe wachtwoord' }),
      });
      expect(relogin.status).toBe(200);
    } finally {
      await driver.stop();
      await world.stop();
    }
  }, 120_000);
});

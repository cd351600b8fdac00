// A mention inside the real host (test build carrying the real client) under Xvfb, against a
// fresh development service, with the test's notification server and a window manager (which
// minimises the window, as a member does).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ServiceInstance } from '../fixtures/service.ts';
import { haveClient, realHostBinary, withRealHostAndService, signInScript } from './realClient.ts';
const { Driver, World, waitFor, hostBinary } = await import('./harness');
if (hostBinary !== realHostBinary)
  throw new Error(`the harness drives ${hostBinary}, not the build with the real client`);

let service: ServiceInstance | undefined;

async function call<T>(path: string, init: { token?: string; body?: unknown } = {}): Promise<T> {
  const r = await fetch(`${service!.url}${path}`, {
    method: init.body === undefined ? 'GET' : 'POST',
    headers: {
      'Content-Type': 'application/json',
      ...(init.token ? { Authorization: `Bearer ${init.token}` } : {}),
    },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  const answer = (await r.json()) as T;
  if (!r.ok) throw new Error(`${path}: ${r.status} ${JSON.stringify(answer)}`);
  return answer;
}

const login = (username: string, password: string) =>
  call<{ token: string }>('/api/auth/login', { body: { username, password } }).then((a) => a.token);

describe.skipIf(!haveClient)('mention notifications inside the host', () => {
  const running = withRealHostAndService();
  beforeEach(() => {
    service = running();
  });

  it('a mention while the window is minimised shows a system notification; clicking it shows the window at that message', async () => {
    const svc = service!;
    const ownerToken = await login(svc.owner.username, svc.owner.password);
    await call('/api/auth/register', {
      body: {
        inviteCode: svc.invite.code,
        username: 'anna',
        email: 'anna@example.com',
        displayName: 'Anna',
        password: 'een lang wachtwoord',
      },
    });
    const annaToken = await login('anna', 'een lang wachtwoord');
    const created = async (name: string) =>
      (await call<{ id: string }>('/api/channels', { token: ownerToken, body: { name } })).id;
    const here = await created('hier');
    const elsewhere = await created('elders');

    const world = new World({ JABBERDEN_TEST_SERVICE_ORIGIN: svc.url });
    // The preference is on, as the switch leaves it.
    mkdirSync(world.appFolder, { recursive: true });
    writeFileSync(
      join(world.appFolder, 'settings.json'),
      JSON.stringify({ 'notifications.mentions': true }),
    );
    const driver = new Driver(world);
    try {
      await world.startDisplay();
      await world.startWindowManager();
      await world.startBus(true);
      const server = await world.startNotificationServer();
      await driver.start();

      await waitFor(
        'the sign-in screen',
        () =>
          driver.run<boolean>(`return !!document.querySelector('h1')`).then((v) => v || undefined),
        20_000,
      );
      await driver.run(signInScript(svc.owner.username, svc.owner.password));
      await waitFor(
        'the signed-in shell',
        () =>
          driver
            .run<boolean>(
              `return [...document.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === 'Instellingen' || b.textContent === 'Instellingen')`,
            )
            .then((v) => v || undefined),
        20_000,
      );
      await driver.run(`location.hash = ${JSON.stringify(`#/c/${here}`)}`);
      await waitFor(
        'the channel',
        () =>
          driver
            .run<boolean>(
              `return location.hash === ${JSON.stringify(`#/c/${here}`)} && document.body.innerText.includes('hier')`,
            )
            .then((v) => v || undefined),
        20_000,
      );

      const [id] = await waitFor('the window', () => {
        const shown = world.windows(true);
        return shown.length ? shown : undefined;
      });
      expect(world.run('xdotool', ['windowminimize', '--sync', id!]).status).toBe(0);
      expect(world.windows(true)).toEqual([]);

      // Anna names the member in another channel.
      const sent = await call<{ id: string }>(`/api/channels/${elsewhere}/messages`, {
        token: annaToken,
        body: { content: `@${svc.owner.username} kijk **even** hier` },
      });
      const notify = await waitFor(
        'the notification',
        () => server.calls().find((c) => c.call === 'Notify'),
        20_000,
      );
      expect(notify).toMatchObject({
        app: 'Jabberden',
        summary: 'Anna noemde je in #elders',
        body: `@${svc.owner.username} kijk even hier`,
        actions: ['default', 'Openen'],
      });
      expect(sent.id).toBeTruthy();

      expect(server.click(notify.id!)).toBe(true);
      await waitFor('the window to show again', () =>
        world.windows(true).length === 1 ? true : undefined,
      );
      await waitFor('the mentioned channel', () =>
        driver
          .run<string>('return location.hash')
          .then((h) => (h === `#/c/${elsewhere}` ? h : undefined)),
      );
      // At the message: the timeline took the jump and highlights it for a moment.
      await waitFor('the mentioned message, highlighted', () =>
        driver
          .run<boolean>(
            `return [...document.querySelectorAll('.tl-highlight')].some((m) => m.textContent.includes('kijk even hier'))`,
          )
          .then((yes) => (yes ? true : undefined)),
      );
      // One notification only: the member's own view of the channel is no news.
      expect(server.calls().filter((c) => c.call === 'Notify')).toHaveLength(1);
    } finally {
      await driver.stop();
      await world.stop();
    }
  }, 120_000);
});

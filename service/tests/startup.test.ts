import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { startService, type ServiceInstance } from '../../e2e/fixtures/service.ts';
import { startService as startServiceInProcess } from '../src/app.ts';
import { readSettings } from '../../scripts/settings.mjs';
import { parseCli, SERVER_VERSION } from '../src/config.ts';
import { call, startTestService, testConfig } from './helpers.ts';

describe('command line', () => {
  it('reads every flag, with repeatable origins', () => {
    const c = parseCli([
      '--port',
      '0',
      '--data',
      '/tmp/x',
      '--public-url',
      'https://praat.example.nl/',
      '--min-client-version',
      '0.7.1',
      '--allow-origin',
      'http://127.0.0.1:5173',
      '--allow-origin',
      'jabberden-app://localhost',
      '--seed-demo',
      '--no-rate-limits',
    ]);
    expect(c).toMatchObject({
      port: 0,
      dataDir: '/tmp/x',
      publicUrl: 'https://praat.example.nl',
      minClientVersion: '0.7.1',
      allowOrigins: ['http://127.0.0.1:5173', 'jabberden-app://localhost'],
      seedDemo: true,
      rateLimits: false,
    });
    expect(parseCli([]).port).toBe(7580);
    expect(parseCli([]).dataDir.endsWith('/.data')).toBe(true);
  });

  it('reports the version of build.env and asks at least that of clients by default', () => {
    const { JABBERDEN_VERSION } = readSettings(process.env);
    expect(SERVER_VERSION).toBe(JABBERDEN_VERSION);
    expect(parseCli([]).minClientVersion).toBe(JABBERDEN_VERSION);
  });

  // The build and the service read a version by one rule, so any build may be the minimum.
  it.each([
    ['0.7.0-rc.1', true],
    ['10.0.0', true],
    ['0.6', false],
    ['00.6.0', false],
    ['v0.6.0', false],
    ['0.6.0-', false],
  ])('takes %s as a build version and as a minimum: %s', (version, ok) => {
    const build = () => readSettings({ JABBERDEN_VERSION: version });
    const minimum = () => parseCli(['--min-client-version', version]);
    if (ok) {
      expect(build().JABBERDEN_VERSION).toBe(version);
      expect(minimum().minClientVersion).toBe(version);
    } else {
      expect(build).toThrow('JABBERDEN_VERSION');
      expect(minimum).toThrow('--min-client-version');
    }
  });

  it.each([
    [['--port', 'zeventig']],
    [['--allow-origin', 'http://127.0.0.1:5173/pad']],
    [['--onbekend']],
  ])('refuses %j', (args) => {
    expect(() => parseCli(args)).toThrow();
  });
});

describe('first start', () => {
  let s: ServiceInstance | null = null;
  afterAll(async () => {
    await s?.stop();
  });

  it('seeds an owner, a demo community and an invite, and keeps no password in the clear', async () => {
    s = await startService({ seedDemo: true, rateLimits: false });
    expect(s.accounts.map((a) => [a.username, a.role])).toEqual([
      ['eigenaar', 'owner'],
      ['anna', 'admin'],
      ['bram', 'member'],
      ['chris', 'member'],
    ]);
    expect(s.output()).toContain(s.owner.password);
    expect(s.output()).toContain(s.invite.url);
    expect(s.invite.url).toBe(`${s.url}/uitnodiging/${s.invite.code}`);

    const tokens = [];
    for (const a of s.accounts) {
      const res = await call(s.url, 'POST', '/api/auth/login', {
        body: { username: a.username, password: a.password },
      });
      expect(res.status, a.username).toBe(200);
      tokens.push(res.body.token as string);
    }
    const channels = (await call(s.url, 'GET', '/api/channels', { token: tokens[2] })).body;
    expect(channels.channels.map((c: { name: string }) => c.name)).toEqual([
      'algemeen',
      'muziek',
      'films',
    ]);
    const history = await call(s.url, 'GET', `/api/channels/${channels.channels[0].id}/messages`, {
      token: tokens[2],
    });
    expect(history.body.messages.length).toBeGreaterThan(3);
    const mention = history.body.messages.find((m: { content: string }) =>
      m.content.includes('@bram'),
    );
    expect(mention.mentions).toHaveLength(1);
    expect(history.body.messages.some((m: { embeds: unknown[] }) => m.embeds.length === 1)).toBe(
      true,
    );
    const bramState = channels.readStates.find(
      (r: { channelId: string }) => r.channelId === channels.channels[0].id,
    );
    expect(bramState.mentionCount).toBe(1);

    const info = await call(s.url, 'GET', `/api/invites/${s.invite.code}/info`);
    expect(info.body.valid).toBe(true);

    await s.kill();
    const files = ['jabberden.sqlite', 'jabberden.sqlite-wal'].map((f) => {
      try {
        return readFileSync(join(s!.dataDir, f)).toString('latin1');
      } catch {
        return '';
      }
    });
    for (const a of s.accounts) expect(files.join('').includes(a.password), a.username).toBe(false);

    // A later start seeds nothing and prints no passwords; a second one beside it is refused.

    s = await s.restart();
    expect(s.output()).not.toContain(s.owner.password);
    await expect(startService({ dataDir: s.dataDir })).rejects.toThrow(/al in gebruik/);
    expect(
      (
        await call(s.url, 'POST', '/api/auth/login', {
          body: { username: 'eigenaar', password: s.owner.password },
        })
      ).status,
    ).toBe(200);
  }, 60_000);
});

describe('later starts', () => {
  it('can give the owner a new password, ending the old sessions', async () => {
    const first = await startTestService();
    const oldPassword = first.seeded!.accounts[0]!.password;
    const dataDir = first.dataDir;
    await first.close();
    const again = await startServiceInProcess(testConfig(dataDir, { resetOwnerPassword: true }));
    try {
      expect(again.seeded).toBeNull();
      expect(again.inviteUrl).toMatch(/\/uitnodiging\//);
      const reset = again.ownerReset!;
      expect(reset.password).not.toBe(oldPassword);
      const login = (password: string) =>
        call(again.url, 'POST', '/api/auth/login', { body: { username: 'eigenaar', password } });
      expect((await login(oldPassword)).status).toBe(400);
      expect((await login(reset.password)).status).toBe(200);
      expect((await call(again.url, 'GET', '/api/me', { token: first.ownerToken })).status).toBe(
        401,
      );
    } finally {
      await again.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});

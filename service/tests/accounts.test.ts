import { registration as registrationBody } from '@jabberden/contract/testing';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  call,
  GatewayClient,
  newMember,
  sql,
  startTestService,
  type TestService,
} from './helpers.ts';

let s: TestService;
beforeAll(async () => {
  s = await startTestService();
});
afterAll(async () => {
  await s.stop();
});

// The display name comes with spaces around it: the service keeps it trimmed.
const registration = (inviteCode: string, username: string, email = `${username}@example.org`) =>
  registrationBody(inviteCode, username, { email, displayName: ` ${username} ` });

async function invite(body: Record<string, unknown> = {}) {
  const res = await call(s.url, 'POST', '/api/invites', { token: s.ownerToken, body });
  expect(res.status).toBe(200);
  return res.body as {
    code: string;
    url: string;
    maxUses: number | null;
    expiresAt: number | null;
  };
}

describe('registration with an invite', () => {
  it('creates a member, counts the use, and links to the invite page', async () => {
    const inv = await invite({ maxUses: 2 });
    expect(inv.url).toBe(`${s.url}/uitnodiging/${inv.code}`);
    const info = await call(s.url, 'GET', `/api/invites/${inv.code}/info`);
    expect(info.body).toEqual({ valid: true, serverName: 'Testgroep', invitedBy: 'Eigenaar' });

    const res = await call(s.url, 'POST', '/api/auth/register', {
      body: registration(inv.code, 'anna'),
    });
    expect(res.status).toBe(200);
    expect(res.body.user).toMatchObject({
      username: 'anna',
      displayName: 'anna',
      role: 'member',
      email: 'anna@example.org',
    });
    expect(res.body.token.length).toBeGreaterThanOrEqual(43);
    const me = await call(s.url, 'GET', '/api/me', { token: res.body.token });
    expect(me.body.username).toBe('anna');

    const list = await call(s.url, 'GET', '/api/invites', { token: s.ownerToken });
    expect(list.body.invites.find((i: { code: string }) => i.code === inv.code).uses).toBe(1);
  });

  it('refuses used, revoked, expired and unknown invites with invite_invalid', async () => {
    const used = await invite({ maxUses: 1 });
    expect(
      (await call(s.url, 'POST', '/api/auth/register', { body: registration(used.code, 'bert') }))
        .status,
    ).toBe(200);

    const revoked = await invite();
    expect(
      (await call(s.url, 'DELETE', `/api/invites/${revoked.code}`, { token: s.ownerToken })).status,
    ).toBe(200);

    const expired = await invite({ expiresInHours: 1 });
    // Age the invite in storage: one hour is too long to wait for.
    const row = (await s.core.storage.getInvite(expired.code))!;
    (s.core.storage as unknown as { db: { prepare(q: string): { run(...a: unknown[]): void } } }).db
      .prepare('UPDATE invites SET expires_at = ? WHERE code = ?')
      .run(Date.now() - 1, row.code);

    for (const [label, code] of [
      ['used', used.code],
      ['revoked', revoked.code],
      ['expired', expired.code],
      ['unknown', 'bestaat-niet'],
    ] as const) {
      const res = await call(s.url, 'POST', '/api/auth/register', {
        body: registration(code, `nieuw-${label}`),
      });
      expect(res.status, label).toBe(400);
      expect(res.body.error.code, label).toBe('invite_invalid');
      const info = await call(s.url, 'GET', `/api/invites/${code}/info`);
      expect(info.body.valid, label).toBe(false);
    }
  });

  it('refuses taken user names and e-mail addresses without using the invite', async () => {
    const inv = await invite({ maxUses: 1 });
    await call(s.url, 'POST', '/api/auth/register', {
      body: registration((await invite()).code, 'chris'),
    });
    const name = await call(s.url, 'POST', '/api/auth/register', {
      body: registration(inv.code, 'chris', 'ander@example.org'),
    });
    expect([name.status, name.body.error.code]).toEqual([409, 'username_taken']);
    const mail = await call(s.url, 'POST', '/api/auth/register', {
      body: registration(inv.code, 'chris2', 'CHRIS@example.org'),
    });
    expect([mail.status, mail.body.error.code]).toEqual([409, 'email_taken']);
    // The single use is still there.
    const ok = await call(s.url, 'POST', '/api/auth/register', {
      body: registration(inv.code, 'chris3'),
    });
    expect(ok.status).toBe(200);
  });

  it('refuses, as taken, a name that differs from another only by a trailing . _ or -', async () => {
    // A name already stored like that (from before the rule) keeps working.
    const inv = await invite({ maxUses: 20 });
    const earlier = await newMember(s, 'fien');
    sql(s, 'UPDATE users SET username = ? WHERE id = ?', 'fien.', earlier.user.id);
    let n = 0;
    const register = (name: string) =>
      call(s.url, 'POST', '/api/auth/register', {
        body: registration(inv.code, name, `stam${++n}@example.org`),
      });
    for (const name of ['eigenaar.', 'eigenaar_', 'eigenaar-._', 'fien', 'fien-', 'fien.']) {
      const res = await register(name);
      expect([res.status, res.body.error?.code], name).toEqual([409, 'username_taken']);
    }
    for (const name of ['eigenaar.x', 'eigenaars', 'fien.x']) {
      const res = await register(name);
      expect(res.status, name).toBe(200);
    }
    const back = await call(s.url, 'POST', '/api/auth/login', {
      body: { username: 'fien.', password: 'een-lang-wachtwoord' },
    });
    expect(back.status).toBe(200);

    // So "@eigenaar." at the end of a sentence still reaches the owner.
    const owner = (await call(s.url, 'GET', '/api/me', { token: s.ownerToken })).body;
    const ch = (await call(s.url, 'GET', '/api/channels', { token: back.body.token })).body
      .channels[0].id;
    const posted = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: back.body.token,
      body: { content: 'Vraag het aan @eigenaar.' },
    });
    expect(posted.body.mentions).toEqual([owner.id]);
  });

  it('validates the body with the contract, in Dutch', async () => {
    const inv = await invite();
    const res = await call(s.url, 'POST', '/api/auth/register', {
      body: { ...registration(inv.code, 'Hoofdletters') },
    });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe('bad_request');
    expect(res.body.error.message).toContain(
      'Alleen kleine letters, cijfers, punt, streepje en underscore',
    );
  });
});

describe('sign-in and sessions', () => {
  it('signs in by user name or by e-mail address; refuses a wrong password', async () => {
    const { user } = await newMember(s, 'dirk');
    for (const login of ['dirk', ' dirk@example.org ', 'DIRK@EXAMPLE.ORG']) {
      const res = await call(s.url, 'POST', '/api/auth/login', {
        body: { username: login, password: 'een-lang-wachtwoord' },
      });
      expect(res.status, login).toBe(200);
      expect(res.body.user.id).toBe(user.id);
    }
    for (const [login, password] of [
      ['dirk', 'fout-wachtwoord'],
      ['niemand', 'een-lang-wachtwoord'],
    ]) {
      const res = await call(s.url, 'POST', '/api/auth/login', {
        body: { username: login, password },
      });
      expect(res.body.error.code).toBe('credentials_invalid');
      expect(res.status).not.toBe(401);
    }
  });

  it('accepts tokens only as bearer headers and stores only their digest', async () => {
    const { token } = await newMember(s);
    expect((await call(s.url, 'GET', `/api/me?token=${token}`)).status).toBe(401);
    expect(
      (await call(s.url, 'GET', '/api/me', { headers: { cookie: `token=${token}` } })).status,
    ).toBe(401);
    const unauthorized = await call(s.url, 'GET', '/api/me', { token: 'x'.repeat(43) });
    expect([unauthorized.status, unauthorized.body.error.code]).toEqual([401, 'unauthorized']);
    const db = (
      s.core.storage as unknown as {
        db: { prepare(q: string): { all(): Array<{ token_hash: string }> } };
      }
    ).db;
    const stored = db
      .prepare('SELECT token_hash FROM sessions')
      .all()
      .map((r) => r.token_hash);
    expect(stored).not.toContain(token);
    expect(stored.every((h) => /^[0-9a-f]{64}$/.test(h))).toBe(true);
  });

  it('lists sessions with the current one marked and revokes another, closing its gateway with 4005', async () => {
    const { token: first, user } = await newMember(s, 'eva');
    const second = (
      await call(s.url, 'POST', '/api/auth/login', {
        body: { username: 'eva', password: 'een-lang-wachtwoord', device: 'Laptop' },
      })
    ).body.token;
    const gw = await GatewayClient.ready(s.url, second);
    const list = await call(s.url, 'GET', '/api/me/sessions', { token: first });
    expect(list.body.sessions).toHaveLength(2);
    const other = list.body.sessions.find((x: { current: boolean }) => !x.current);
    expect(other.device).toBe('Laptop');
    expect(
      (await call(s.url, 'DELETE', `/api/me/sessions/${other.id}`, { token: first })).body,
    ).toEqual({ ok: true });
    expect(await gw.waitClosed()).toBe(4005);
    expect((await call(s.url, 'GET', '/api/me', { token: second })).status).toBe(401);
    expect((await call(s.url, 'GET', '/api/me', { token: first })).body.id).toBe(user.id);
  });

  it('ends the other sessions on a password change, and every session on logout of that one', async () => {
    const { token: a } = await newMember(s, 'fleur');
    const b = (
      await call(s.url, 'POST', '/api/auth/login', {
        body: { username: 'fleur', password: 'een-lang-wachtwoord' },
      })
    ).body.token;
    const gwB = await GatewayClient.ready(s.url, b);
    const gwA = await GatewayClient.ready(s.url, a);
    const wrong = await call(s.url, 'POST', '/api/me/password', {
      token: a,
      body: { currentPassword: 'niet-dit', newPassword: 'nog-een-wachtwoord' },
    });
    expect(wrong.body.error.code).toBe('credentials_invalid');
    const ok = await call(s.url, 'POST', '/api/me/password', {
      token: a,
      body: { currentPassword: 'een-lang-wachtwoord', newPassword: 'nog-een-wachtwoord' },
    });
    expect(ok.status).toBe(200);
    expect(await gwB.waitClosed()).toBe(4005);
    expect((await call(s.url, 'GET', '/api/me', { token: a })).status).toBe(200);
    expect(
      (
        await call(s.url, 'POST', '/api/auth/login', {
          body: { username: 'fleur', password: 'nog-een-wachtwoord' },
        })
      ).status,
    ).toBe(200);

    expect((await call(s.url, 'POST', '/api/auth/logout', { token: a })).body).toEqual({
      ok: true,
    });
    expect(await gwA.waitClosed()).toBe(4005);
    expect((await call(s.url, 'GET', '/api/me', { token: a })).status).toBe(401);
  });

  it('a disabled account is signed out everywhere and cannot sign in', async () => {
    const { token, user } = await newMember(s, 'gijs');
    const gw = await GatewayClient.ready(s.url, token);
    const res = await call(s.url, 'PATCH', `/api/admin/users/${user.id}`, {
      token: s.ownerToken,
      body: { disabled: true },
    });
    expect(res.body.disabled).toBe(true);
    expect(await gw.waitClosed()).toBe(4005);
    expect((await call(s.url, 'GET', '/api/me', { token })).status).toBe(401);
    const login = await call(s.url, 'POST', '/api/auth/login', {
      body: { username: 'gijs', password: 'een-lang-wachtwoord' },
    });
    expect(login.body.error.code).toBe('forbidden');
  });

  it('a disabled admin is an admin no more, also when switched back on', async () => {
    const { user } = await newMember(s, 'ilse');
    await call(s.url, 'PUT', `/api/admin/users/${user.id}/role`, {
      token: s.ownerToken,
      body: { role: 'admin' },
    });
    const off = await call(s.url, 'PATCH', `/api/admin/users/${user.id}`, {
      token: s.ownerToken,
      body: { disabled: true },
    });
    expect([off.body.disabled, off.body.role]).toEqual([true, 'member']);
    const on = await call(s.url, 'PATCH', `/api/admin/users/${user.id}`, {
      token: s.ownerToken,
      body: { disabled: false },
    });
    expect([on.body.disabled, on.body.role]).toEqual([false, 'member']);
  });

  it('a reset link works once, sets the password and ends every session', async () => {
    const { token, user } = await newMember(s, 'hanna');
    const gw = await GatewayClient.ready(s.url, token);
    const makeLink = () =>
      call(s.url, 'POST', `/api/admin/users/${user.id}/reset-link`, { token: s.ownerToken });
    // A new link makes the one before it unusable.
    const earlier = (await makeLink()).body.url.split('#')[1];
    const link = await makeLink();
    const replaced = await call(s.url, 'POST', '/api/auth/reset', {
      body: { token: earlier, newPassword: 'vervangen-wachtwoord' },
    });
    expect([replaced.status, replaced.body.error.code]).toEqual([404, 'not_found']);
    expect(link.body.url.startsWith(`${s.url}/herstel#`)).toBe(true);
    expect(link.body.expiresAt).toBeGreaterThan(Date.now());
    const resetToken = link.body.url.split('#')[1];
    const reset = await call(s.url, 'POST', '/api/auth/reset', {
      body: { token: resetToken, newPassword: 'hersteld-wachtwoord' },
    });
    expect(reset.body).toEqual({ ok: true });
    expect(await gw.waitClosed()).toBe(4005);
    expect((await call(s.url, 'GET', '/api/me', { token })).status).toBe(401);
    expect(
      (
        await call(s.url, 'POST', '/api/auth/login', {
          body: { username: 'hanna', password: 'hersteld-wachtwoord' },
        })
      ).status,
    ).toBe(200);
    const again = await call(s.url, 'POST', '/api/auth/reset', {
      body: { token: resetToken, newPassword: 'nog-eens-anders' },
    });
    expect([again.status, again.body.error.code]).toEqual([404, 'not_found']);
  });
});

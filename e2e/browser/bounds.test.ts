import { limits } from '@jabberden/contract';
import { expect, test } from '@playwright/test';
import { checkDisplayName, checkPasswordChange } from '../../client/core/account/checks.ts';
import { checkRegistration } from '../../client/core/signin/validation.ts';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, login, PASSWORD } from './kit.ts';

// The forms check what the service checks: at each bound, and one past it, the client and
// the service take or refuse the same text.

let service: ServiceInstance;
test.beforeAll(async () => {
  service = await startService({ rateLimits: false });
});
test.afterAll(async () => {
  await service?.stop();
});

const around = (min: number, max: number) => [min - 1, min, max, max + 1].filter((n) => n >= 0);
let serial = 0;
/** A user name `length` long that no one has yet (letters only, so the stem rule is quiet). */
const freshName = (length: number) => {
  const tag = (serial++).toString(36).replace(/\d/g, (d) => 'abcdefghij'[Number(d)]!);
  return `${tag}${'q'.repeat(Math.max(0, length - tag.length))}`.slice(0, Math.max(length, 0));
};

async function openInvite(): Promise<string> {
  const owner = await login(service, service.owner.username, service.owner.password);
  const made = await call(service, 'POST', '/api/invites', owner.token, { maxUses: 100 });
  expect(made.status).toBe(200);
  return made.json.code as string;
}

test('registration: user name, display name and password agree at their bounds', async () => {
  const invite = await openInvite();
  const inside = (n: number, min: number, max: number) => n >= min && n <= max;
  const cases: { field: string; values: Record<string, string>; takes: boolean }[] = [
    ...around(limits.usernameMin, limits.usernameMax).map((n) => ({
      field: `username ${n}`,
      values: { username: freshName(n) },
      takes: inside(n, limits.usernameMin, limits.usernameMax),
    })),
    ...around(1, limits.displayNameMax).map((n) => ({
      field: `displayName ${n}`,
      values: { displayName: 'N'.repeat(n) },
      takes: inside(n, 1, limits.displayNameMax),
    })),
    ...around(limits.passwordMin, limits.passwordMax).map((n) => ({
      field: `password ${n}`,
      values: { password: 'p'.repeat(n) },
      takes: inside(n, limits.passwordMin, limits.passwordMax),
    })),
  ];
  for (const c of cases) {
    const values = {
      invite,
      username: freshName(8),
      email: '',
      displayName: 'Grens',
      password: PASSWORD,
      ...c.values,
    };
    values.email = `${values.username || 'leeg'}.${serial}@example.com`;
    const client = checkRegistration(values, null);
    const answer = await call(service, 'POST', '/api/auth/register', null, {
      inviteCode: invite,
      username: values.username,
      email: values.email,
      displayName: values.displayName,
      password: values.password,
    });
    expect({ field: c.field, service: answer.status === 200 }, JSON.stringify(answer.json)).toEqual(
      { field: c.field, service: client.ok },
    );
  }
});

test('account settings: display name and new password agree at their bounds', async () => {
  const invite = await openInvite();
  const username = freshName(8);
  const registered = await call(service, 'POST', '/api/auth/register', null, {
    inviteCode: invite,
    username,
    email: `${username}@example.com`,
    displayName: 'Grens',
    password: PASSWORD,
  });
  expect(registered.status).toBe(200);
  let token = registered.json.token as string;

  for (const n of around(1, limits.displayNameMax)) {
    const name = 'N'.repeat(n);
    const client = checkDisplayName(name);
    const answer = await call(service, 'PATCH', '/api/me', token, { displayName: name });
    const takes = n >= 1 && n <= limits.displayNameMax;
    expect({ n, client: client.ok, service: answer.status === 200 }).toEqual({
      n,
      client: takes,
      service: takes,
    });
  }

  let current = PASSWORD;
  for (const n of around(limits.passwordMin, limits.passwordMax)) {
    const next = `${n % 10}`.repeat(n);
    const client = Object.keys(checkPasswordChange({ current, next, repeat: next })).length === 0;
    const answer = await call(service, 'POST', '/api/me/password', token, {
      currentPassword: current,
      newPassword: next,
    });
    const takes = n >= limits.passwordMin && n <= limits.passwordMax;
    expect({ n, client, service: answer.status === 200 }).toEqual({
      n,
      client: takes,
      service: takes,
    });
    // A change ends the other sessions, this one included: sign in again with the new one.
    if (answer.status === 200) {
      current = next;
      token = (await login(service, username, current)).token;
    }
  }
});

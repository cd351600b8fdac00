import { expect, test, type Page } from '@playwright/test';
import { sqlOnData, startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, login, openSignedIn, seeded } from './kit.ts';

// A member who picks a hostile display name must not break the group: the form and the
// service refuse what cannot be shown, and a bad name stored before those rules leaves
// only its own account out of the others' lists.

let service: ServiceInstance;
test.afterEach(async ({ context }) => {
  await context.close();
  await service?.stop();
});

const panel = (page: Page) => page.getByRole('complementary', { name: 'Leden' });

async function membersPanel(page: Page) {
  await page.getByRole('banner').getByRole('button', { name: 'Leden', exact: true }).click();
  await expect(panel(page)).toBeVisible();
  return panel(page);
}

test('a member with a hostile display name signs in, and the others’ lists still load', async ({
  page,
  browser,
}) => {
  service = await startService({ seedDemo: true, rateLimits: false });
  const username = `vos${Date.now().toString(36)}`;
  await page.goto(service.invite.url);
  await page.getByLabel('Gebruikersnaam').fill(username);
  await page.getByLabel('E-mailadres').fill(`${username}@example.com`);
  await page.getByLabel('Wachtwoord').fill('een lang wachtwoord');
  const name = page.getByLabel('Naam', { exact: true });
  const nameError = page.locator('.field', { has: name }).locator('.field-error');

  // Twenty lone surrogates: made in the page, as no keyboard types them.
  await name.evaluate((el: HTMLInputElement) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(el, String.fromCharCode(0xdc00).repeat(20));
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.getByRole('button', { name: 'Account maken' }).click();
  await expect(nameError).toHaveText('Deze tekst bevat een onleesbaar teken.');
  await name.fill('\u202eraanegiE');
  await page.getByRole('button', { name: 'Account maken' }).click();
  await expect(nameError).toHaveText(
    'Een weergavenaam mag geen regeleinden of onzichtbare stuurtekens bevatten.',
  );
  // Past the form, straight to the service: refused the same way.
  const direct = await call(service, 'POST', '/api/auth/register', null, {
    inviteCode: service.invite.code,
    username,
    email: `${username}@example.com`,
    displayName: '\udc00'.repeat(20),
    password: 'een lang wachtwoord',
  });
  expect([direct.status, direct.json.error.message]).toEqual([
    400,
    'Deze tekst bevat een onleesbaar teken',
  ]);

  // What is left to a hostile member: forty code units of astral characters.
  const foxes = '🦊'.repeat(20);
  // The avatar's initial, then the name: whole characters, never half of one.
  const foxRow = new RegExp(`^🦊{21}\\s*@${username}$`, 'u');
  await name.fill(foxes);
  await page.getByRole('button', { name: 'Account maken' }).click();
  await expect(page.getByRole('button', { name: 'Instellingen' })).toBeVisible();
  await expect(
    (await membersPanel(page)).getByRole('region', { name: 'Online: 1' }).getByRole('listitem'),
  ).toHaveText([foxRow]);

  const other = await browser.newContext();
  const anna = await other.newPage();
  await openSignedIn(
    anna,
    service,
    (await login(service, 'anna', seeded(service, 'anna').password)).token,
  );
  const list = await membersPanel(anna);
  await expect(list.getByRole('region', { name: 'Online: 2' }).getByRole('listitem')).toHaveText([
    foxRow,
    /Anna\s*Beheerder/,
  ]);
  await expect(list.getByRole('region', { name: 'Offline: 3' })).toBeVisible();
  await other.close();
});

test('a hostile name stored before the rules leaves only its own account out', async ({ page }) => {
  // The running service's way: a record that fails its check is left out of its list.
  service = await startService({ seedDemo: true, rateLimits: false, strictAnswers: false });
  const bram = (await login(service, 'bram', seeded(service, 'bram').password)).user;
  service = await service.restart(() =>
    sqlOnData(
      service.dataDir,
      'UPDATE users SET display_name = ? WHERE id = ?',
      '\udc00'.repeat(20),
      bram.id,
    ),
  );

  await openSignedIn(
    page,
    service,
    (await login(service, 'anna', seeded(service, 'anna').password)).token,
  );
  const list = await membersPanel(page);
  await expect(list.getByRole('region', { name: 'Online: 1' })).toBeVisible();
  await expect(list.getByRole('region', { name: 'Offline: 2' }).getByRole('listitem')).toHaveText([
    /Chris\s*@chris/,
    /Eigenaar\s*Eigenaar\s*@eigenaar/,
  ]);

  // Its own sign-in fails alone; the owner can still switch it off, which mends the name.
  const own = await call(service, 'POST', '/api/auth/login', null, {
    username: 'bram',
    password: seeded(service, 'bram').password,
  });
  expect(own.status).toBe(500);
  const owner = await login(service, 'eigenaar', service.owner.password);
  const off = await call(service, 'PATCH', `/api/admin/users/${bram.id}`, owner.token, {
    disabled: true,
  });
  expect([off.status, off.json.displayName]).toEqual([200, 'bram']);
});

import { expect, test, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import {
  call,
  freshMember,
  login,
  openSettings,
  openWindow,
  PASSWORD,
  REVOKED_NOTICE,
  signInHeading,
} from './kit.ts';

// The own account in the settings: name, photo, password, login sessions and
// signing out, against a fresh service (one per worker).

let service: ServiceInstance;

test.beforeAll(async () => {
  service = await startService({ rateLimits: false });
});
test.afterAll(async () => {
  await service?.stop();
});

/** A PNG drawn in the page: three vertical bands, green | red | blue, of the given widths. */
async function bandedPng(
  page: Page,
  bands: [number, number, number],
  height: number,
): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ([a, b, c, h]) => {
      const canvas = document.createElement('canvas');
      canvas.width = a + b + c;
      canvas.height = h;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#00ff00';
      ctx.fillRect(0, 0, a, h);
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(a, 0, b, h);
      ctx.fillStyle = '#0000ff';
      ctx.fillRect(a + b, 0, c, h);
      return canvas.toDataURL('image/png');
    },
    [...bands, height] as const,
  );
  return Buffer.from(dataUrl.split(',')[1]!, 'base64');
}

test('name and photo: saved, squared from the middle, and removed', async ({ browser }) => {
  const who = await freshMember(service, 'Fenna');
  const page = await openWindow(browser, service, who.token);
  const dialog = await openSettings(page, 'Account');
  const profile = dialog.getByRole('region', { name: 'Profiel' });
  await expect(profile).toContainText(`@${who.username}`);
  await expect(profile).toContainText('Daarmee log je in. Die blijft zo.');
  await expect(profile).toContainText(`${who.username}@example.com`);

  const name = profile.getByLabel('Naam', { exact: true });
  const save = profile.locator('form').getByRole('button', { name: 'Opslaan' });
  await expect(save).toBeDisabled();
  await name.fill(`  ${who.displayName}  `);
  await expect(save).toBeDisabled();
  await name.fill('   ');
  await save.click();
  await expect(profile.getByText('Een naam heeft 1 tot 40 tekens.')).toBeVisible();
  await name.fill(' Fenna de Vries ');
  await expect(profile.getByText('Een naam heeft 1 tot 40 tekens.')).toHaveCount(0);
  await save.click();
  await expect(page.getByText('Naam opgeslagen')).toBeVisible();
  await expect(name).toHaveValue('Fenna de Vries');
  expect((await call(service, 'GET', '/api/me', who.token)).json.displayName).toBe(
    'Fenna de Vries',
  );
  // Renamed elsewhere while the field still shows the old name: the field follows.
  await call(service, 'PATCH', '/api/me', who.token, { displayName: 'Fenna' });
  await expect(name).toHaveValue('Fenna');

  // Not an image: refused before anything is read.
  const picker = profile.locator('input[type="file"]');
  await picker.setInputFiles({
    name: 'notities.txt',
    mimeType: 'text/plain',
    buffer: Buffer.from('hallo'),
  });
  await expect(
    profile.getByText('Dat is geen foto of plaatje. Kies een JPG, PNG of iets dergelijks.'),
  ).toBeVisible();

  // 300 × 200 with a red middle of 200: the stored photo is that red square.
  await picker.setInputFiles({
    name: 'foto.png',
    mimeType: 'image/png',
    buffer: await bandedPng(page, [50, 200, 50], 200),
  });
  await expect(profile.getByRole('img', { name: 'Je nieuwe foto, vierkant' })).toBeVisible();
  await expect(profile.getByRole('img', { name: 'Zo zie je eruit in de chat' })).toBeVisible();
  await expect(profile).toContainText('Het midden van je foto, als vierkant. Zo komt hij erop.');
  const photo = profile.getByRole('group', { name: 'Foto' });

  // A refused upload returns to the preview with the service's message in place of the hint.
  await page.route('**/api/files', (route) =>
    route.fulfill({
      status: 413,
      contentType: 'application/json',
      body: JSON.stringify({
        error: { code: 'payload_too_large', message: 'Dat bestand is te groot.' },
      }),
    }),
  );
  await photo.getByRole('button', { name: 'Opslaan' }).click();
  await expect(photo.getByText('Dat bestand is te groot.')).toBeVisible();
  await expect(photo).not.toContainText('Het midden van je foto, als vierkant.');

  // A slow upload shows its progress bar until the service answers.
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  await page.unroute('**/api/files');
  await page.route('**/api/files', async (route) => {
    await held;
    await route.continue();
  });
  await photo.getByRole('button', { name: 'Opslaan' }).click();
  await expect(photo.getByRole('progressbar', { name: 'Foto uploaden' })).toBeVisible();
  await expect(photo).toContainText('Uploaden…');
  release();
  await expect(page.getByText('Nieuwe foto staat erop')).toBeVisible();
  await expect(profile.getByRole('button', { name: 'Andere foto' })).toBeVisible();

  const avatarUrl = (await call(service, 'GET', '/api/me', who.token)).json.avatarUrl as string;
  expect(avatarUrl).toBeTruthy();
  const stored = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const px = (x: number, y: number) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
    return {
      w: img.naturalWidth,
      h: img.naturalHeight,
      corners: [px(0, 0), px(img.naturalWidth - 1, img.naturalHeight - 1)],
    };
  }, new URL(avatarUrl, service.url).href);
  expect(stored).toEqual({
    w: 200,
    h: 200,
    corners: [
      [255, 0, 0],
      [255, 0, 0],
    ],
  });

  await profile.getByRole('button', { name: 'Weghalen' }).click();
  await expect(page.getByText('Foto weggehaald')).toBeVisible();
  await expect(profile.getByRole('button', { name: 'Foto kiezen' })).toBeVisible();
  expect((await call(service, 'GET', '/api/me', who.token)).json.avatarUrl).toBeNull();
  await page.context().close();
});

test('a password change checks its fields and ends the other sessions', async ({ browser }) => {
  const who = await freshMember(service, 'Pim');
  const other = await openWindow(
    browser,
    service,
    (await login(service, who.username, PASSWORD, 'Laptop')).token,
  );
  const page = await openWindow(browser, service, who.token);
  const dialog = await openSettings(page, 'Account');
  const card = dialog.getByRole('region', { name: 'Wachtwoord' });
  await expect(card).toContainText('Voor het inloggen, op elke computer.');
  await card.getByRole('button', { name: 'Veranderen' }).click();
  await expect(card).toContainText(
    'Daarna ben je op al je andere apparaten uitgelogd. Hier blijf je gewoon ingelogd.',
  );

  const current = card.getByLabel('Huidig wachtwoord');
  const next = card.getByLabel('Nieuw wachtwoord');
  const repeat = card.getByLabel('Nog een keer');
  const submit = card.getByRole('button', { name: 'Wachtwoord veranderen' });

  await submit.click();
  await expect(card.getByText('Vul je huidige wachtwoord in.')).toBeVisible();
  await expect(card.getByText('Minstens tien tekens.')).toBeVisible();
  await current.fill(PASSWORD);
  await next.fill(PASSWORD);
  await submit.click();
  await expect(card.getByText('Kies een ander wachtwoord dan je huidige.')).toBeVisible();
  await next.fill('nog een ander wachtwoord');
  await repeat.fill('nog een ander wachtwoort');
  await submit.click();
  await expect(card.getByText('Dat is niet hetzelfde wachtwoord.')).toBeVisible();

  // The service's refusal of the current password lands on that field.
  await current.fill('niet mijn wachtwoord');
  await repeat.fill('nog een ander wachtwoord');
  await submit.click();
  await expect(current).toHaveAttribute('aria-invalid', 'true');
  await expect(card.getByText('Je huidige wachtwoord klopt niet.')).toBeVisible();

  await current.fill(PASSWORD);
  await expect(card.getByText('Je huidige wachtwoord klopt niet.')).toHaveCount(0);
  await submit.click();
  await expect(page.getByText('Wachtwoord veranderd')).toBeVisible();
  await expect(
    page.getByText('Op je andere apparaten ben je nu uitgelogd. Hier blijf je ingelogd.'),
  ).toBeVisible();
  await expect(card.getByRole('button', { name: 'Veranderen' })).toBeVisible();

  await expect(signInHeading(other)).toBeVisible();
  await expect(other.getByText(REVOKED_NOTICE)).toBeVisible();
  // This window stays signed in, its settings still open.
  await expect(dialog.getByRole('heading', { name: 'Account', level: 2 })).toBeVisible();
  expect((await call(service, 'GET', '/api/me', who.token)).status).toBe(200);
  await login(service, who.username, 'nog een ander wachtwoord');
  await page.context().close();
  await other.context().close();
});

test('login sessions: the current one marked, another ended, then all others', async ({
  browser,
}) => {
  const who = await freshMember(service, 'Sem');
  const phone = await openWindow(
    browser,
    service,
    (await login(service, who.username, PASSWORD, 'Firefox op Android')).token,
  );
  const page = await openWindow(browser, service, who.token);
  const dialog = await openSettings(page, 'Account');
  const card = dialog.getByRole('region', { name: 'Waar je bent ingelogd' });
  const list = card.getByRole('list', { name: 'Sessies' });

  const mine = list.getByRole('listitem', { name: 'Onbekend apparaat' });
  await expect(mine).toContainText('Deze computer');
  await expect(mine).toContainText(
    /^Onbekend apparaatDeze computerNu actief · ingelogd op \d+ \w+$/,
  );
  await expect(mine.getByRole('button', { name: 'Uitloggen' })).toHaveCount(0);

  const phoneRow = list.getByRole('listitem', { name: 'Firefox op Android' });
  await expect(phoneRow).toContainText(/Actief (zojuist|\d+ minuut geleden) · ingelogd op/);
  await phoneRow.getByRole('button', { name: 'Uitloggen' }).click();
  await expect(page.getByText('Firefox op Android is uitgelogd')).toBeVisible();
  await expect(phoneRow).toHaveCount(0);
  await expect(signInHeading(phone)).toBeVisible();
  await expect(phone.getByText(REVOKED_NOTICE)).toBeVisible();

  // Two more; one of them is ended elsewhere before this screen gets to it.
  const tablet = await login(service, who.username, PASSWORD, 'iPad');
  const desk = await login(service, who.username, PASSWORD, 'Werkcomputer');
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Audio' })
    .click();
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Account' })
    .click();
  await expect(list.getByRole('listitem')).toHaveCount(3);
  await page.setViewportSize({ width: 1280, height: 1100 });
  await page.screenshot({ path: test.info().outputPath('account.png') });
  const sessions = (await call(service, 'GET', '/api/me/sessions', desk.token)).json.sessions as {
    id: string;
    current: boolean;
  }[];
  expect(
    (
      await call(
        service,
        'DELETE',
        `/api/me/sessions/${sessions.find((s) => s.current)!.id}`,
        desk.token,
      )
    ).status,
  ).toBe(200);

  await card.getByRole('button', { name: 'Overal anders uitloggen' }).click();
  const confirm = page.getByRole('dialog', { name: 'Overal anders uitloggen?' });
  await expect(confirm).toContainText(
    'Je wordt uitgelogd op je 2 andere apparaten. Hier blijf je ingelogd.',
  );
  await confirm.getByRole('button', { name: 'Uitloggen' }).click();
  await expect(page.getByText('Je bent overal anders uitgelogd')).toBeVisible();
  await expect(confirm).toHaveCount(0);
  await expect(list.getByRole('listitem')).toHaveCount(1);
  await expect(card.getByRole('button', { name: 'Overal anders uitloggen' })).toHaveCount(0);
  expect((await call(service, 'GET', '/api/me', tablet.token)).status).toBe(401);
  expect((await call(service, 'GET', '/api/me', who.token)).status).toBe(200);
  await page.context().close();
  await phone.context().close();
});

test('ending sessions that the service refuses: an error toast, or the dialog stays open', async ({
  browser,
}) => {
  const who = await freshMember(service, 'Tom');
  for (const device of ['Tablet', 'Laptop']) await login(service, who.username, PASSWORD, device);
  const page = await openWindow(browser, service, who.token);
  await page.route('**/api/me/sessions/*', (route) =>
    route.request().method() === 'DELETE'
      ? route.fulfill({
          status: 500,
          contentType: 'application/json',
          body: JSON.stringify({ error: { code: 'internal', message: 'Kapot.' } }),
        })
      : route.continue(),
  );
  const dialog = await openSettings(page, 'Account');
  const card = dialog.getByRole('region', { name: 'Waar je bent ingelogd' });
  await card
    .getByRole('listitem', { name: 'Tablet' })
    .getByRole('button', { name: 'Uitloggen' })
    .click();
  await expect(
    page.getByText('Uitloggen op dat apparaat lukte niet. Probeer het nog eens.'),
  ).toBeVisible();
  await expect(card.getByRole('listitem')).toHaveCount(3);

  await card.getByRole('button', { name: 'Overal anders uitloggen' }).click();
  const confirm = page.getByRole('dialog', { name: 'Overal anders uitloggen?' });
  await confirm.getByRole('button', { name: 'Uitloggen' }).click();
  await expect(
    confirm.getByText('Op 2 apparaten lukte het niet. Probeer het nog eens.'),
  ).toBeVisible();
  await expect(confirm).toBeVisible();
  await page.context().close();
});

test('signing out here closes the settings and forgets the token', async ({ browser }) => {
  const who = await freshMember(service, 'Uma');
  const page = await openWindow(browser, service, who.token);
  const dialog = await openSettings(page, 'Account');
  const card = dialog.getByRole('region', { name: 'Uitloggen' });
  await expect(card).toContainText(
    'Uitloggen op deze computerJe andere apparaten blijven ingelogd.',
  );
  await card.getByRole('button', { name: 'Uitloggen' }).click();
  await expect(signInHeading(page)).toBeVisible();
  await expect(page.getByText(REVOKED_NOTICE)).toHaveCount(0);
  expect(
    await page.evaluate(() => localStorage.getItem('jabberden.secret.session.token')),
  ).toBeNull();
  await expect
    .poll(async () => (await call(service, 'GET', '/api/me', who.token)).status)
    .toBe(401);
  await page.context().close();
});

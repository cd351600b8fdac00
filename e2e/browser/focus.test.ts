import { expect, test, type Locator, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { freshMember, login, openSettings, openSignedIn, openWindow, seeded } from './kit.ts';

// Where the focus is after something that takes a moment: a call that fails or
// succeeds, a dialog that closes. It stays on the control that was used, or moves to
// the error or to what the action made; it never falls to the page's body, where a
// keyboard or screen-reader user would have to start again from the top.

let service: ServiceInstance;

test.beforeAll(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
});
test.afterAll(async () => {
  await service?.stop();
});

/** Holds every request to `url` until `release` is called, so the busy state can be looked at. */
async function hold(page: Page, url: string) {
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  await page.route(url, async (route) => {
    await held;
    await route.continue();
  });
  return release;
}

const failWith = (page: Page, url: string, method: string) =>
  page.route(url, (route) =>
    route.request().method() === method
      ? route.fulfill({
          status: 500,
          contentType: 'application/json',
          body: JSON.stringify({ error: { code: 'internal', message: 'Kapot.' } }),
        })
      : route.continue(),
  );

async function expectNotOnBody(page: Page) {
  expect(await page.evaluate(() => document.activeElement?.tagName ?? null)).not.toBe('BODY');
}

test.describe('signed-out forms', () => {
  const cases: Array<{
    name: string;
    path: string;
    fill: (page: Page) => Promise<void>;
    submit: (page: Page) => Promise<void>;
    error: string;
    /** where the focus should be once the error shows */
    focus: (page: Page) => Locator;
  }> = [
    {
      name: 'a refused sign-in, by the button',
      path: '/#/',
      fill: async (page) => {
        await page.getByLabel('Gebruikersnaam of e-mailadres').fill('bram');
        await page.getByLabel('Wachtwoord').fill('niet zijn wachtwoord');
      },
      submit: (page) => page.getByRole('button', { name: 'Inloggen' }).click(),
      error: 'Gebruikersnaam of wachtwoord klopt niet.',
      focus: (page) => page.getByRole('button', { name: 'Inloggen' }),
    },
    {
      name: 'a refused sign-in, by Enter in the password field',
      path: '/#/',
      fill: async (page) => {
        await page.getByLabel('Gebruikersnaam of e-mailadres').fill('bram');
        await page.getByLabel('Wachtwoord').fill('niet zijn wachtwoord');
      },
      submit: (page) => page.getByLabel('Wachtwoord').press('Enter'),
      error: 'Gebruikersnaam of wachtwoord klopt niet.',
      focus: (page) => page.getByLabel('Wachtwoord'),
    },
    {
      name: 'a registration with a name that is taken: the focus goes to that field',
      path: '/#/register',
      fill: async (page) => {
        await page.getByLabel('Uitnodiging').fill(service.invite.code);
        await page.getByLabel('Gebruikersnaam').fill('bram');
        await page.getByLabel('Naam', { exact: true }).fill('Nog een Bram');
        await page.getByLabel('E-mailadres').fill('nog-een-bram@example.com');
        await page.getByLabel('Wachtwoord').fill('een lang wachtwoord');
      },
      submit: (page) => page.getByRole('button', { name: 'Account maken' }).click(),
      error: 'Die gebruikersnaam is al bezet.',
      focus: (page) => page.getByLabel('Gebruikersnaam'),
    },
  ];

  for (const c of cases) {
    test(c.name, async ({ page }) => {
      await page.goto(`${service.url}${c.path}`);
      await c.fill(page);
      const release = await hold(page, '**/api/auth/*');
      await c.submit(page);
      // While the call runs the form is busy, and the focus stays where it was.
      await expect(page.locator('[aria-busy="true"]').first()).toBeAttached();
      await expectNotOnBody(page);
      release();
      await expect(page.getByText(c.error)).toBeVisible();
      await expect(c.focus(page)).toBeFocused();
    });
  }
});

test('the own account: name, photo and password keep or pass on the focus', async ({ browser }) => {
  const who = await freshMember(service, 'Floor');
  const page = await openWindow(browser, service, who.token);
  const dialog = await openSettings(page, 'Account');
  const profile = dialog.getByRole('region', { name: 'Profiel' });

  // The name: the button that saved it keeps the focus, although it is unavailable afterwards.
  await profile.getByLabel('Naam', { exact: true }).fill('Floor de Boer');
  const saveName = profile.getByRole('button', { name: 'Naam opslaan' });
  await saveName.click();
  await expect(page.getByText('Naam opgeslagen')).toBeVisible();
  await expect(saveName).toBeDisabled();
  await expect(saveName).toBeFocused();

  // The photo: the preview's save button takes the focus, then the chooser of the idle step.
  await profile.getByRole('button', { name: 'Foto kiezen' }).focus();
  const png = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 40;
    canvas.height = 30;
    canvas.getContext('2d')!.fillRect(0, 0, 40, 30);
    return canvas.toDataURL('image/png').split(',')[1]!;
  });
  await profile.locator('input[type="file"]').setInputFiles({
    name: 'foto.png',
    mimeType: 'image/png',
    buffer: Buffer.from(png, 'base64'),
  });
  const savePhoto = profile.getByRole('button', { name: 'Foto opslaan' });
  await expect(savePhoto).toBeFocused();
  await failWith(page, '**/api/files', 'POST');
  await savePhoto.click();
  await expect(profile.getByText('Kapot.')).toBeVisible();
  await expect(savePhoto).toBeFocused();
  await page.unroute('**/api/files');
  await savePhoto.click();
  await expect(page.getByText('Nieuwe foto staat erop')).toBeVisible();
  await expect(profile.getByRole('button', { name: 'Andere foto' })).toBeFocused();
  await profile.getByRole('button', { name: 'Weghalen' }).click();
  await expect(page.getByText('Foto weggehaald')).toBeVisible();
  await expect(profile.getByRole('button', { name: 'Foto kiezen' })).toBeFocused();

  // The password: a refused current password takes the focus to that field; success to
  // the button that the form folds back into.
  const card = dialog.getByRole('region', { name: 'Wachtwoord' });
  await card.getByRole('button', { name: 'Veranderen' }).click();
  await card.getByLabel('Huidig wachtwoord').fill('niet mijn wachtwoord');
  await card.getByLabel('Nieuw wachtwoord').fill('een nieuw lang wachtwoord');
  await card.getByLabel('Nog een keer').fill('een nieuw lang wachtwoord');
  const submit = card.getByRole('button', { name: 'Wachtwoord veranderen' });
  await submit.click();
  await expect(card.getByText('Je huidige wachtwoord klopt niet.')).toBeVisible();
  await expect(card.getByLabel('Huidig wachtwoord')).toBeFocused();
  await card.getByLabel('Huidig wachtwoord').fill(who.password);
  const release = await hold(page, '**/api/me/password');
  await submit.click();
  await expect(submit).toHaveAttribute('aria-busy', 'true');
  await expect(submit).toBeFocused();
  release();
  await expect(page.getByText('Wachtwoord veranderd')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Veranderen' })).toBeFocused();

  // Ending another session takes its row, and its button, away: the card keeps the focus.
  // (The new password ended the first tablet session; the list is fetched as the section opens.)
  await login(service, who.username, 'een nieuw lang wachtwoord', 'Tablet');
  const nav = dialog.getByRole('navigation', { name: 'Onderdelen' });
  await nav.getByRole('button', { name: 'Audio' }).click();
  await nav.getByRole('button', { name: 'Account' }).click();
  const sessions = dialog.getByRole('region', { name: 'Waar je bent ingelogd' });
  await sessions.getByRole('button', { name: 'Uitloggen: Tablet' }).click();
  await expect(page.getByText('Tablet is uitgelogd')).toBeVisible();
  await expect(sessions.getByRole('listitem')).toHaveCount(1);
  await expect(sessions).toBeFocused();
  await page.context().close();
});

test('group management: an invite, a reset link and its dialog keep the focus', async ({
  browser,
}) => {
  const owner = await login(service, 'eigenaar', seeded(service, 'eigenaar').password);
  const page = await openWindow(browser, service, owner.token);
  const dialog = await openSettings(page, 'Groepsbeheer');

  const make = dialog.getByRole('button', { name: 'Uitnodiging maken' });
  const release = await hold(page, '**/api/invites');
  await make.click();
  await expect(make).toHaveAttribute('aria-busy', 'true');
  await expect(make).toBeFocused();
  release();
  await expect(page.getByText('Uitnodiging gemaakt')).toBeVisible();
  await expect(dialog.getByText('Nieuw', { exact: true })).toBeVisible();
  await expect(make).toBeFocused();

  // Revoking it takes its row away while the dialog is open: the card gets the focus back.
  const invites = dialog.getByRole('region', { name: 'Uitnodigingen' });
  const fresh = invites.getByRole('listitem').filter({ hasText: 'Nieuw' });
  await fresh.getByRole('button', { name: /^Intrekken/ }).click();
  const confirm = page.getByRole('dialog', { name: 'Uitnodiging intrekken?' });
  await confirm.getByRole('button', { name: 'Intrekken' }).click();
  await expect(confirm).toHaveCount(0);
  await expect(fresh).toHaveCount(0);
  await expect(invites).toBeFocused();

  // A reset link: opened from the menu, made (after one refusal), then the dialog is closed.
  const menuButton = dialog
    .getByRole('list', { name: 'Leden' })
    .getByRole('listitem', { name: 'Bram', exact: true })
    .getByRole('button', { name: 'Bram beheren' });
  await menuButton.click();
  await page.getByRole('menuitem', { name: 'Herstellink maken' }).click();
  const reset = page.getByRole('dialog', { name: 'Herstellink voor Bram' });
  await failWith(page, '**/api/admin/users/*/reset-link', 'POST');
  const makeLink = reset.getByRole('button', { name: 'Link maken' });
  await makeLink.click();
  await expect(reset.getByText('Kapot.')).toBeVisible();
  await expect(makeLink).toBeFocused();
  await page.unroute('**/api/admin/users/*/reset-link');
  await makeLink.click();
  await expect(reset.getByLabel('De link')).toBeFocused();
  await reset.getByRole('button', { name: 'Klaar' }).click();
  await expect(reset).toHaveCount(0);
  await expect(menuButton).toBeFocused();
  await page.context().close();
});

test.describe('dialogs opened from a menu hand the focus back on closing', () => {
  const cases: Array<{
    name: string;
    open: (page: Page) => Promise<void>;
    dialog: string;
    close: (page: Page, dialog: Locator) => Promise<void>;
    back: (page: Page) => Locator;
  }> = [
    {
      name: 'the settings, from the brand menu',
      open: async (page) => {
        await page.getByRole('button', { name: 'Menu' }).click();
        await page.getByRole('menuitem', { name: 'Instellingen' }).click();
      },
      dialog: 'Instellingen',
      close: (_, dialog) => dialog.getByRole('button', { name: 'Sluiten' }).click(),
      back: (page) => page.getByRole('button', { name: 'Menu' }),
    },
    {
      name: 'group management, from "Iemand uitnodigen", all by keyboard',
      open: async (page) => {
        await page.getByRole('button', { name: 'Menu' }).focus();
        await page.keyboard.press('Enter');
        await page.getByRole('menuitem', { name: 'Iemand uitnodigen' }).focus();
        await page.keyboard.press('Enter');
      },
      dialog: 'Instellingen',
      close: (page) => page.keyboard.press('Escape'),
      back: (page) => page.getByRole('button', { name: 'Menu' }),
    },
    {
      name: 'the new-channel dialog, from the brand menu',
      open: async (page) => {
        await page.getByRole('button', { name: 'Menu' }).click();
        await page.getByRole('menuitem', { name: 'Kanaal maken' }).click();
      },
      dialog: 'Nieuw kanaal',
      close: (_, dialog) => dialog.getByRole('button', { name: 'Sluiten' }).click(),
      back: (page) => page.getByRole('button', { name: 'Menu' }),
    },
    {
      name: 'a reset link, from the context menu of a member in the panel',
      open: async (page) => {
        await panel(page)
          .getByRole('listitem')
          .filter({ hasText: 'Bram' })
          .click({ button: 'right' });
        await page.getByRole('menuitem', { name: 'Herstellink maken' }).click();
      },
      dialog: 'Herstellink voor Bram',
      close: (_, dialog) => dialog.getByRole('button', { name: 'Laat maar' }).click(),
      back: (page) => panel(page).getByRole('button', { name: 'Bram beheren' }),
    },
    {
      name: 'disabling a member, from the menu button in the panel, called off',
      open: async (page) => {
        await panel(page).getByRole('button', { name: 'Chris beheren' }).click();
        await page.getByRole('menuitem', { name: 'Account uitzetten' }).click();
      },
      dialog: 'Account van Chris uitzetten?',
      close: (page) => page.keyboard.press('Escape'),
      back: (page) => panel(page).getByRole('button', { name: 'Chris beheren' }),
    },
  ];

  for (const c of cases) {
    test(c.name, async ({ page }) => {
      const owner = await login(service, 'eigenaar', seeded(service, 'eigenaar').password);
      await openSignedIn(page, service, owner.token, { sidePanel: 'members' });
      await expect(panel(page).getByText('Bram', { exact: true })).toBeVisible();
      await c.open(page);
      const dialog = page.getByRole('dialog', { name: c.dialog });
      await expect(dialog).toBeVisible();
      await c.close(page, dialog);
      await expect(dialog).toHaveCount(0);
      await expect(c.back(page)).toBeFocused();
    });
  }

  test('a member disabled from the panel: the row is gone, the focus stays in the panel', async ({
    page,
  }) => {
    const victim = await freshMember(service, 'Weg');
    const owner = await login(service, 'eigenaar', seeded(service, 'eigenaar').password);
    await openSignedIn(page, service, owner.token, { sidePanel: 'members' });
    const row = panel(page).getByRole('listitem').filter({ hasText: victim.displayName });
    await row.getByRole('button', { name: `${victim.displayName} beheren` }).click();
    await page.getByRole('menuitem', { name: 'Account uitzetten' }).click();
    const confirm = page.getByRole('dialog', {
      name: `Account van ${victim.displayName} uitzetten?`,
    });
    await confirm.getByRole('button', { name: 'Uitzetten' }).click();
    await expect(row).toHaveCount(0);
    await expect(confirm).toHaveCount(0);
    await expect(panel(page)).toBeFocused();
  });
});

const panel = (page: Page) => page.getByRole('complementary', { name: 'Leden' });

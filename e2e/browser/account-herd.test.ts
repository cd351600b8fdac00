import { expect, test, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import {
  call,
  freshMember,
  login,
  openSettings,
  openWindow,
  REVOKED_NOTICE,
  seeded,
  signInHeading,
  PASSWORD,
} from './kit.ts';

// Group management as owner, admin and member against a fresh seeded service
// (one per worker): owner Eigenaar, admins Anna and Dirk, members Bram and Chris.

let service: ServiceInstance;
const tokens: Record<string, string> = {};

test.beforeAll(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
  for (const name of ['eigenaar', 'anna', 'bram'])
    tokens[name] = (await login(service, name, seeded(service, name).password)).token;
  // A second admin, so that an admin meets a peer.
  const dirk = await freshMember(service, 'Dirk');
  await call(service, 'PATCH', '/api/me', dirk.token, { displayName: 'Dirk' });
  expect(
    (
      await call(service, 'PUT', `/api/admin/users/${dirk.id}/role`, tokens.eigenaar!, {
        role: 'admin',
      })
    ).status,
  ).toBe(200);
});
test.afterAll(async () => {
  await service?.stop();
});

const memberRow = (dialog: ReturnType<Page['getByRole']>, name: string) =>
  dialog.getByRole('list', { name: 'Leden' }).getByRole('listitem', { name, exact: true });

/** Takes one of the member actions from the "{name} beheren" menu of a row in the member list. */
async function memberAction(
  page: Page,
  dialog: ReturnType<Page['getByRole']>,
  name: string,
  action: string,
) {
  await memberRow(dialog, name)
    .getByRole('button', { name: `${name} beheren` })
    .click();
  await page.getByRole('menuitem', { name: action }).click();
}

/** The items of a member's menu, or null when the row has no menu. */
async function menuItems(
  page: Page,
  dialog: ReturnType<Page['getByRole']>,
  name: string,
): Promise<string[] | null> {
  const row = memberRow(dialog, name);
  await expect(row).toBeVisible();
  const button = row.getByRole('button', { name: `${name} beheren` });
  if ((await button.count()) === 0) return null;
  await button.click();
  const menu = page.getByRole('menu');
  await expect(menu).toBeVisible();
  const items = (await menu.getByRole('menuitem').allTextContents()).map((t) => t.trim());
  await page.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);
  return items;
}

const OWNER_ON_ADMIN = ['Herstellink maken', 'Geen beheerder meer', 'Account uitzetten'];
const OWNER_ON_MEMBER = ['Herstellink maken', 'Beheerder maken', 'Account uitzetten'];
const ADMIN_ON_MEMBER = ['Herstellink maken', 'Account uitzetten'];

const TABLE: Array<{ actor: string; targets: Array<[string, string[] | null]> }> = [
  {
    actor: 'eigenaar',
    targets: [
      ['Eigenaar', null],
      ['Anna', OWNER_ON_ADMIN],
      ['Dirk', OWNER_ON_ADMIN],
      ['Bram', OWNER_ON_MEMBER],
      ['Chris', OWNER_ON_MEMBER],
    ],
  },
  {
    actor: 'anna',
    targets: [
      ['Eigenaar', null],
      ['Anna', null],
      ['Dirk', null],
      ['Bram', ADMIN_ON_MEMBER],
      ['Chris', ADMIN_ON_MEMBER],
    ],
  },
];

for (const { actor, targets } of TABLE) {
  test(`${actor} sees exactly the member actions the rules allow`, async ({ browser }) => {
    const page = await openWindow(browser, service, tokens[actor]!);
    const dialog = await openSettings(page, 'Groepsbeheer');
    await expect(dialog.getByRole('heading', { name: /^Leden · \d+$/ })).toBeVisible();
    const seen: Array<[string, string[] | null]> = [];
    for (const [target] of targets) seen.push([target, await menuItems(page, dialog, target)]);
    expect(seen).toEqual(targets);
    await page.context().close();
  });
}

test('a member has no group management and no invite entry', async ({ browser }) => {
  const page = await openWindow(browser, service, tokens.bram!);
  await page.getByRole('button', { name: 'Menu' }).click();
  await expect(page.getByRole('menuitem', { name: 'Kanaal maken' })).toBeVisible();
  await expect(page.getByRole('menuitem', { name: 'Iemand uitnodigen' })).toHaveCount(0);
  await page.keyboard.press('Escape');
  const dialog = await openSettings(page, 'Account');
  await expect(dialog.getByRole('heading', { name: 'Beheer' })).toHaveCount(0);
  await expect(dialog.getByRole('button', { name: 'Groepsbeheer' })).toHaveCount(0);
  await page.context().close();
});

test('the service refuses an admin acting on another admin or the owner', async () => {
  const dirk = (await call(service, 'GET', '/api/users', tokens.anna!)).json.users.find(
    (u: { displayName: string }) => u.displayName === 'Dirk',
  );
  const owner = (await call(service, 'GET', '/api/users', tokens.anna!)).json.users.find(
    (u: { role: string }) => u.role === 'owner',
  );
  for (const target of [dirk, owner]) {
    expect(
      (
        await call(service, 'PATCH', `/api/admin/users/${target.id}`, tokens.anna!, {
          disabled: true,
        })
      ).status,
    ).toBe(403);
    expect(
      (await call(service, 'POST', `/api/admin/users/${target.id}/reset-link`, tokens.anna!))
        .status,
    ).toBe(403);
  }
});

test('the owner makes a member admin and takes it back', async ({ browser }) => {
  const who = await freshMember(service, 'Rolf');
  const page = await openWindow(browser, service, tokens.eigenaar!);
  const dialog = await openSettings(page, 'Groepsbeheer');
  const row = memberRow(dialog, who.displayName);
  await expect(row).toContainText('· Lid ·');
  await memberAction(page, dialog, who.displayName, 'Beheerder maken');
  await expect(page.getByText(`${who.displayName} is nu beheerder`)).toBeVisible();
  await expect(row).toContainText('· Beheerder ·');
  await memberAction(page, dialog, who.displayName, 'Geen beheerder meer');
  await expect(page.getByText(`${who.displayName} is geen beheerder meer`)).toBeVisible();
  await expect(row).toContainText('· Lid ·');
  expect((await call(service, 'GET', '/api/me', who.token)).json.role).toBe('member');
  await page.context().close();
});

test('an invite made here lets a new person register; revoked, it is gone', async ({ browser }) => {
  const page = await openWindow(browser, service, tokens.anna!);
  await page
    .context()
    .grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.url });
  const dialog = await openSettings(page, 'Groepsbeheer');
  const invites = dialog.getByRole('region', { name: 'Uitnodigingen' });
  // The choices, with once and a week picked to begin with.
  const uses = invites.getByRole('group', { name: 'Te gebruiken' });
  const valid = invites.getByRole('group', { name: 'Geldig' });
  await expect(uses.getByRole('radio')).toHaveCount(4);
  for (const [group, names, picked] of [
    [uses, ['Eén keer', '5 keer', '10 keer', 'Onbeperkt'], 'Eén keer'],
    [valid, ['Een dag', 'Een week', '30 dagen', '90 dagen'], 'Een week'],
  ] as const) {
    for (const name of names) {
      const radio = group.getByRole('radio', { name, exact: true });
      if (name === picked) await expect(radio).toBeChecked();
      else await expect(radio).not.toBeChecked();
    }
  }
  await invites.getByRole('radio', { name: '5 keer' }).check();
  await invites.getByRole('radio', { name: 'Een dag' }).check();
  await invites.getByRole('button', { name: 'Uitnodiging maken' }).click();
  await expect(page.getByText('Uitnodiging gemaakt')).toBeVisible();

  const fresh = invites.getByRole('listitem').filter({ hasText: 'Nieuw' });
  await expect(fresh).toHaveCount(1);
  await expect(fresh).toContainText('Nog 5 van de 5 keer · verloopt over 23 uur · van Anna');
  const url = (await fresh.locator('[title]').first().getAttribute('title'))!;
  expect(url).toMatch(/^https?:\/\//);
  await expect(fresh.locator('[title]').first()).toHaveText(url.replace(/^https?:\/\//, ''));

  await fresh.getByRole('button', { name: 'Link kopiëren' }).click();
  await expect(page.getByText('Link gekopieerd')).toBeVisible();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(url);

  // Someone new follows the link and registers.
  const code = url.split('/').pop()!;
  const guest = await (await browser.newContext()).newPage();
  await guest.goto(`${service.url}/#/register/${code}`);
  await expect(guest.getByRole('heading', { name: 'Account maken' })).toBeVisible();
  const username = `nieuw${Date.now().toString(36)}`;
  await guest.getByLabel('Gebruikersnaam').fill(username);
  await guest.getByLabel('E-mailadres').fill(`${username}@example.com`);
  await guest.getByLabel('Naam', { exact: true }).fill('Nieuweling');
  await guest.getByLabel('Wachtwoord', { exact: true }).fill(PASSWORD);
  await guest.getByRole('button', { name: /Account maken/ }).click();
  await expect(guest.getByRole('button', { name: 'Instellingen' })).toBeVisible();
  await guest.context().close();

  // The use shows once the list is fetched again, and the newcomer is a member.
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Account' })
    .click();
  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Groepsbeheer' })
    .click();
  const row = invites.getByRole('listitem', { name: url.replace(/^https?:\/\//, '') });
  await expect(row).toContainText('Nog 4 van de 5 keer');
  await expect(memberRow(dialog, 'Nieuweling')).toBeVisible();

  await row.getByRole('button', { name: 'Intrekken' }).click();
  const confirm = page.getByRole('dialog', { name: 'Uitnodiging intrekken?' });
  await expect(confirm).toContainText(
    'Wie de link nog niet gebruikte, kan er daarna geen account meer mee maken. Wie al binnen is, blijft binnen.',
  );
  await confirm.getByRole('button', { name: 'Intrekken' }).click();
  await expect(page.getByText('Uitnodiging ingetrokken')).toBeVisible();
  await expect(row).toHaveCount(0);
  expect((await call(service, 'GET', `/api/invites/${code}/info`, null)).json.valid).toBe(false);

  // Unlimited for 90 days: no maximum goes out, and the days left are rounded down.
  await uses.getByRole('radio', { name: 'Onbeperkt' }).check();
  await valid.getByRole('radio', { name: '90 dagen' }).check();
  await invites.getByRole('button', { name: 'Uitnodiging maken' }).click();
  const unlimited = invites.getByRole('listitem').filter({ hasText: 'Onbeperkt vaak' });
  await expect(unlimited).toContainText('Onbeperkt vaak · verloopt over 89 dagen · van Anna');
  const madeUrl = await unlimited.locator('[title]').first().getAttribute('title');
  const made = (await call(service, 'GET', '/api/invites', tokens.anna!)).json.invites.find(
    (i: { url: string }) => i.url === madeUrl,
  );
  expect(made).toMatchObject({ maxUses: null, uses: 0, revoked: false });
  await page.context().close();
});

test('a disabled member is signed out, cannot sign in, and comes back when enabled', async ({
  browser,
}) => {
  const who = await freshMember(service, 'Sanne');
  const victim = await openWindow(browser, service, who.token);
  const page = await openWindow(browser, service, tokens.anna!);
  const dialog = await openSettings(page, 'Groepsbeheer');

  // A reset link first: shown once, in a read-only field.
  await memberAction(page, dialog, who.displayName, 'Herstellink maken');
  const reset = page.getByRole('dialog', { name: `Herstellink voor ${who.displayName}` });
  await expect(reset).toContainText('Geef de link persoonlijk door. We versturen geen mail.');
  await reset.getByRole('button', { name: 'Link maken' }).click();
  await expect(reset.getByLabel('De link')).toHaveValue(/\/herstel#[A-Za-z0-9_-]{16,}$/);
  await expect(reset).toContainText(
    /Werkt één keer, tot .+\. Een nieuwe link maakt deze ongeldig\./,
  );
  await reset.getByRole('button', { name: 'Klaar' }).click();
  await expect(reset).toHaveCount(0);

  await memberAction(page, dialog, who.displayName, 'Account uitzetten');
  const confirm = page.getByRole('dialog', { name: `Account van ${who.displayName} uitzetten?` });
  await expect(confirm).toContainText(
    `${who.displayName} wordt meteen overal uitgelogd, uit spraak gehaald en kan niet meer inloggen. Berichten blijven staan.`,
  );
  await confirm.getByRole('button', { name: 'Uitzetten' }).click();
  await expect(page.getByText(`${who.displayName} kan er niet meer in`)).toBeVisible();
  await expect(memberRow(dialog, who.displayName)).toHaveCount(0);
  const disabled = dialog.getByRole('region', { name: /^Uitgezet · \d+$/ });
  await expect(disabled.getByRole('listitem', { name: who.displayName })).toBeVisible();
  await page.setViewportSize({ width: 1280, height: 1500 });
  await page.screenshot({ path: test.info().outputPath('groepsbeheer.png') });

  // The member's own window is signed out with the notice, and signing in again is refused.
  await expect(signInHeading(victim)).toBeVisible();
  await expect(victim.getByText(REVOKED_NOTICE)).toBeVisible();
  await victim.getByLabel('Gebruikersnaam of e-mailadres').fill(who.username);
  await victim.getByLabel('Wachtwoord', { exact: true }).fill(PASSWORD);
  await victim.getByRole('button', { name: 'Inloggen' }).click();
  await expect(
    victim.getByText('Dit account staat uit. Vraag een beheerder om het weer aan te zetten.'),
  ).toBeVisible();
  await expect(victim.getByRole('button', { name: 'Instellingen' })).toHaveCount(0);

  await disabled
    .getByRole('listitem', { name: who.displayName })
    .getByRole('button', { name: 'Weer aanzetten' })
    .click();
  await expect(page.getByText(`${who.displayName} kan er weer in`)).toBeVisible();
  await expect(page.getByText('Wachtwoord kwijt? Maak dan een herstellink.')).toBeVisible();
  await expect(memberRow(dialog, who.displayName)).toBeVisible();
  await victim.getByRole('button', { name: 'Inloggen' }).click();
  await expect(victim.getByRole('button', { name: 'Instellingen' })).toBeVisible();
  await page.context().close();
  await victim.context().close();
});

test('the owner disabling an admin is told the role goes too; back on, it is a member', async ({
  browser,
}) => {
  const who = await freshMember(service, 'Ada');
  await call(service, 'PUT', `/api/admin/users/${who.id}/role`, tokens.eigenaar!, {
    role: 'admin',
  });
  const page = await openWindow(browser, service, tokens.eigenaar!);
  const dialog = await openSettings(page, 'Groepsbeheer');
  await memberAction(page, dialog, who.displayName, 'Account uitzetten');
  const confirm = page.getByRole('dialog', { name: `Account van ${who.displayName} uitzetten?` });
  await expect(confirm).toContainText(
    `${who.displayName} wordt meteen overal uitgelogd, uit spraak gehaald en kan niet meer inloggen. Beheerder is het account daarna ook niet meer. Berichten blijven staan. In de ledenlijst staat het account dan niet meer; hier, onder Groepsbeheer, zet je het weer aan.`,
  );
  await confirm.getByRole('button', { name: 'Uitzetten' }).click();
  const disabled = dialog.getByRole('region', { name: /^Uitgezet · \d+$/ });
  await disabled
    .getByRole('listitem', { name: who.displayName })
    .getByRole('button', { name: 'Weer aanzetten' })
    .click();
  await expect(memberRow(dialog, who.displayName)).toContainText('· Lid ·');
  await page.context().close();
});

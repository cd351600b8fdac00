// Channels kept by one member reach another member's window live: created, renamed,
// moved and deleted through the owner's list; a mention's badge at the other, gone once read.
import { expect, test, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, freshMember, login, openWindow } from './kit.ts';

let service: ServiceInstance;

test.beforeAll(async () => {
  service = await startService({ rateLimits: false });
});
test.afterAll(async () => {
  await service?.stop();
});

const list = (page: Page) => page.getByRole('navigation', { name: 'Kanalen' });
const names = (page: Page) =>
  list(page)
    .getByRole('link')
    .allTextContents()
    .then((all) => all.map((n) => n.trim()));

test('a channel created, renamed, moved and deleted by the owner changes so at a member', async ({
  browser,
}) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const member = await freshMember(service, 'Lid');
  const mine = await openWindow(browser, service, owner.token);
  const theirs = await openWindow(browser, service, member.token);

  await list(mine).getByRole('button', { name: 'Kanaal maken' }).click();
  const create = mine.getByRole('dialog', { name: 'Nieuw kanaal' });
  await create.getByRole('button', { name: 'Kanaal maken' }).click();
  await expect(create.getByText('Een kanaal heeft een naam nodig.')).toBeVisible();
  await create.getByLabel('Naam').fill('  filmavond ');
  await create.getByRole('button', { name: 'Kanaal maken' }).click();
  await expect(create).toHaveCount(0);
  await expect(mine.getByRole('heading', { level: 1, name: 'filmavond' })).toBeAttached();
  await expect.poll(() => names(theirs)).toEqual(['algemeen', 'filmavond']);

  await list(mine).getByRole('button', { name: 'Opties van filmavond' }).click();
  await mine.getByRole('menuitem', { name: 'Naam en onderwerp' }).click();
  const edit = mine.getByRole('dialog', { name: '#filmavond aanpassen' });
  await edit.getByLabel('Naam').fill('bioscoop');
  await edit.getByRole('button', { name: 'Opslaan' }).click();
  await expect(edit).toHaveCount(0);
  await expect.poll(() => names(theirs)).toEqual(['algemeen', 'bioscoop']);

  await list(mine).getByRole('button', { name: 'Opties van bioscoop' }).click();
  await mine.getByRole('menuitem', { name: 'Omhoog' }).click();
  await expect.poll(() => names(mine)).toEqual(['bioscoop', 'algemeen']);
  await expect.poll(() => names(theirs)).toEqual(['bioscoop', 'algemeen']);

  await list(mine).getByRole('button', { name: 'Opties van bioscoop' }).click();
  await mine.getByRole('menuitem', { name: 'Verwijderen' }).click();
  const confirm = mine.getByRole('dialog', { name: '#bioscoop verwijderen?' });
  await confirm.getByRole('button', { name: 'Verwijderen' }).click();
  await expect(mine.getByText('#bioscoop is verwijderd')).toBeVisible();
  await expect.poll(() => names(theirs)).toEqual(['algemeen']);
  await expect.poll(() => names(mine)).toEqual(['algemeen']);
});

test('a mention shows as a badge at the member it names and goes once read', async ({ browser }) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const member = await freshMember(service, 'Lid');
  const { json: made } = await call<{ id: string }>(service, 'POST', '/api/channels', owner.token, {
    name: 'roddels',
    topic: '',
  });
  const theirs = await openWindow(browser, service, member.token);
  await expect(list(theirs).getByRole('link', { name: 'roddels' })).toBeVisible();

  const sent = await call(service, 'POST', `/api/channels/${made.id}/messages`, owner.token, {
    content: `Hoi @${member.username}, kom je ook?`,
  });
  expect(sent.status).toBe(200);
  const entry = list(theirs).getByRole('link', { name: 'roddels' }).locator('..');
  await expect(entry.getByLabel('1 keer genoemd')).toHaveText('1');

  await list(theirs).getByRole('link', { name: 'roddels' }).click();
  await expect(theirs.getByRole('heading', { level: 1, name: 'roddels' })).toBeAttached();
  await expect(entry.getByLabel('1 keer genoemd')).toHaveCount(0);
  // Read at the service as well: a new window starts without the badge.
  const again = await openWindow(browser, service, member.token);
  await expect(list(again).getByRole('link', { name: 'roddels' })).toBeVisible();
  await expect(list(again).getByLabel('1 keer genoemd')).toHaveCount(0);
  await expect(list(again).getByLabel('Ongelezen')).toHaveCount(0);
});

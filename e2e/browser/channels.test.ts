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
  // The badge takes the dot's place: a mention is more than unread.
  await expect(entry.getByRole('img', { name: 'Ongelezen' })).toHaveCount(0);

  await list(theirs).getByRole('link', { name: 'roddels' }).click();
  await expect(theirs.getByRole('heading', { level: 1, name: 'roddels' })).toBeAttached();
  await expect(entry.getByLabel('1 keer genoemd')).toHaveCount(0);
  // Read at the service as well: a new window starts without the badge.
  const again = await openWindow(browser, service, member.token);
  await expect(list(again).getByRole('link', { name: 'roddels' })).toBeVisible();
  await expect(list(again).getByLabel('1 keer genoemd')).toHaveCount(0);
  await expect(list(again).getByLabel('Ongelezen')).toHaveCount(0);
});

test('a message raises the unread dot where the member is not reading, and opening the channel clears it', async ({
  browser,
}) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const member = await freshMember(service, 'Lezer');
  const { json: made } = await call<{ id: string }>(service, 'POST', '/api/channels', owner.token, {
    name: 'nieuwtjes',
    topic: '',
  });
  const theirs = await openWindow(browser, service, member.token);
  const link = list(theirs).getByRole('link', { name: 'nieuwtjes' });
  await expect(link).toBeVisible();
  const entry = link.locator('..');
  await expect(entry.getByRole('img', { name: 'Ongelezen' })).toHaveCount(0);

  await call(service, 'POST', `/api/channels/${made.id}/messages`, owner.token, { content: 'Zonder naam' });
  await expect(entry.getByRole('img', { name: 'Ongelezen' })).toBeVisible();
  await expect(entry.getByLabel(/keer genoemd/)).toHaveCount(0);
  await expect(link).toHaveClass(/channel-semibold/);

  await link.click();
  await expect(theirs.getByRole('heading', { level: 1, name: 'nieuwtjes' })).toBeAttached();
  await expect(entry.getByRole('img', { name: 'Ongelezen' })).toHaveCount(0);
});

test('the owner drags a channel and uses an entry\'s context menu; the member sees the order', async ({
  browser,
}) => {
  // A service of its own: the order of this test is not mixed with the others'.
  const own = await startService({ rateLimits: false });
  try {
    const boss = await login(own, own.owner.username, own.owner.password);
    const guest = await freshMember(own, 'Gast');
    for (const name of ['tweede', 'derde'])
      await call(own, 'POST', '/api/channels', boss.token, { name, topic: '' });
    const mine = await openWindow(browser, own, boss.token);
    const theirs = await openWindow(browser, own, guest.token);
    await expect.poll(() => names(theirs)).toEqual(['algemeen', 'tweede', 'derde']);

    // Onto the first half of "algemeen": before it.
    const target = list(mine).getByRole('link', { name: 'algemeen' });
    const box = (await target.boundingBox())!;
    await list(mine).getByRole('link', { name: 'derde' }).dragTo(target, {
      targetPosition: { x: box.width / 2, y: 3 },
    });
    await expect.poll(() => names(mine)).toEqual(['derde', 'algemeen', 'tweede']);
    await expect.poll(() => names(theirs)).toEqual(['derde', 'algemeen', 'tweede']);

    await list(mine).getByRole('link', { name: 'algemeen' }).click({ button: 'right' });
    const menu = mine.getByRole('menu', { name: 'Opties van algemeen' });
    await menu.getByRole('menuitem', { name: 'Omlaag' }).click();
    await expect.poll(() => names(theirs)).toEqual(['derde', 'tweede', 'algemeen']);
    // A member may not reorder: no drag, and the context menu has nothing for them.
    expect(await list(theirs).getByRole('link', { name: 'tweede' }).locator('..').getAttribute('draggable')).toBeNull();
  } finally {
    await own.stop();
  }
});

test('a reorder the service never hears of puts the order back and says so', async ({ browser }) => {
  const own = await startService({ rateLimits: false });
  let stopped = false;
  try {
    const boss = await login(own, own.owner.username, own.owner.password);
    await call(own, 'POST', '/api/channels', boss.token, { name: 'later', topic: '' });
    const mine = await openWindow(browser, own, boss.token);
    await expect.poll(() => names(mine)).toEqual(['algemeen', 'later']);
    await list(mine).getByRole('link', { name: 'later' }).click();
    await expect(mine.getByRole('heading', { level: 1, name: 'later' })).toBeAttached();

    await own.stop();
    stopped = true;
    await list(mine).getByRole('button', { name: 'Opties van later' }).click();
    await mine.getByRole('menuitem', { name: 'Omhoog' }).click();
    // The toast carries the failure's own words (the banner says something else).
    await expect(
      mine.locator('.toasts').getByText('Geen verbinding met de server. Check je internet en probeer het nog eens.'),
    ).toBeVisible();
    await expect.poll(() => names(mine)).toEqual(['algemeen', 'later']);
  } finally {
    if (!stopped) await own.stop();
  }
});

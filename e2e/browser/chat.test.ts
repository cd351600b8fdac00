// Text chat between two members in two windows against a development service:
// markup, a mention, an image and a file as the other sees them; edits and replies
// at both; typing; a draft across a reload; sends that survive a killed service.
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

const composer = (page: Page) => page.getByRole('textbox', { name: /^Bericht (aan #|bewerken)/ });
const messages = (page: Page) => page.locator('.tl-message');
const message = (page: Page, text: string | RegExp) => messages(page).filter({ hasText: text });

async function openChannel(page: Page, name: string) {
  await page.getByRole('navigation', { name: 'Kanalen' }).getByRole('link', { name }).click();
  await expect(composer(page)).toHaveAccessibleName(`Bericht aan #${name}`);
}

async function newChannel(svc: ServiceInstance, token: string, name: string) {
  const { json } = await call<{ id: string }>(svc, 'POST', '/api/channels', token, { name, topic: '' });
  return json.id;
}

/** A PNG of the given size, drawn by the browser itself. */
async function png(page: Page, width: number, height: number): Promise<Buffer> {
  return page.screenshot({ clip: { x: 0, y: 0, width, height } });
}

test('text with markup, a mention, an image and a file reach the other as they were meant', async ({ browser }) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const member = await freshMember(service, 'Lid');
  await newChannel(service, owner.token, 'praten');
  const mine = await openWindow(browser, service, owner.token);
  const theirs = await openWindow(browser, service, member.token);
  await openChannel(mine, 'praten');
  await openChannel(theirs, 'praten');

  // The question mark ends the mention, so Enter sends rather than completes it.
  await composer(mine).fill(`Hoi **iedereen**, ook jij @${member.username}?`);
  await composer(mine).press('Enter');
  await expect(composer(mine)).toHaveValue('');
  const greeting = message(theirs, 'Hoi iedereen');
  await expect(greeting.locator('strong')).toHaveText('iedereen');
  await expect(greeting.locator('.markup-mention-self')).toHaveText(`@${member.displayName}`);
  await expect(greeting).toHaveClass(/tl-mention/);

  const picture = await png(mine, 200, 100);
  const chooser = mine.waitForEvent('filechooser');
  await mine.getByRole('button', { name: 'Bestanden toevoegen' }).click();
  await (await chooser).setFiles([
    { name: 'plaatje.png', mimeType: 'image/png', buffer: picture },
    { name: 'notities.txt', mimeType: 'text/plain', buffer: Buffer.from('boodschappen\n') },
  ]);
  await composer(mine).press('Enter');

  // The image keeps the room it was given before it loaded: nothing below it moves.
  // (The list may scroll meanwhile, so sizes are compared, not places.)
  const image = theirs.getByRole('button', { name: 'plaatje.png' });
  const row = messages(theirs).filter({ has: image });
  await expect(image).toBeVisible();
  const size = async () => {
    const [a, b] = [await image.boundingBox(), await row.boundingBox()];
    return [a?.width, a?.height, b?.height];
  };
  const before = await size();
  expect(before.slice(0, 2)).toEqual([200, 100]);
  await expect.poll(() => image.locator('img').evaluate((i: HTMLImageElement) => i.complete && i.naturalWidth)).toBe(200);
  expect(await size()).toEqual(before);
  await expect(theirs.getByRole('button', { name: 'notities.txt downloaden' })).toBeVisible();

  // The owner edits the greeting with the up arrow; the member answers it.
  await composer(mine).press('ArrowUp');
  await expect(mine.getByText('Je bewerkt een bericht.')).toBeVisible();
  await composer(mine).fill('Hoi **allemaal**');
  await composer(mine).press('Enter');
  await expect(message(theirs, 'Hoi allemaal').getByText('(bewerkt)')).toBeVisible();
  await expect(message(mine, 'Hoi allemaal').getByText('(bewerkt)')).toBeVisible();

  const edited = message(theirs, 'Hoi allemaal');
  await edited.hover();
  await edited.getByRole('button', { name: 'Antwoorden' }).click();
  await expect(theirs.getByText(/^Antwoord aan/)).toBeVisible();
  await expect(composer(theirs)).toBeFocused();
  await composer(theirs).fill('Dag!');
  await composer(theirs).press('Enter');
  for (const page of [mine, theirs])
    await expect(message(page, 'Dag!').getByRole('button', { name: `Naar het bericht van ${owner.user.displayName}` })).toBeVisible();

  // Half a message stays after a reload.
  await composer(theirs).fill('dit is nog niet af');
  await theirs.waitForTimeout(400);
  await theirs.reload();
  await expect(composer(theirs)).toHaveValue('dit is nog niet af');
});

test('typing shows at the other member and goes away with the message', async ({ browser }) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const member = await freshMember(service, 'Typist');
  await newChannel(service, owner.token, 'typen');
  const mine = await openWindow(browser, service, owner.token);
  const theirs = await openWindow(browser, service, member.token);
  await openChannel(mine, 'typen');
  await openChannel(theirs, 'typen');

  await composer(theirs).pressSequentially('ik ben bezig');
  const line = mine.getByText(`${member.displayName} is aan het typen…`);
  await expect(line).toBeVisible();
  await composer(theirs).press('Enter');
  await expect(message(mine, 'ik ben bezig')).toBeVisible();
  await expect(line).toHaveCount(0);
});

test('a send cut off by a killed service shows once at both members after the restart', async ({ browser }) => {
  const own = await startService({ rateLimits: false });
  try {
    const boss = await login(own, own.owner.username, own.owner.password);
    const guest = await freshMember(own, 'Gast');
    const mine = await openWindow(browser, own, boss.token);
    const theirs = await openWindow(browser, own, guest.token);
    await openChannel(mine, 'algemeen');
    await openChannel(theirs, 'algemeen');

    // The service stores the message, and dies before its answer reaches the sender.
    let stored!: () => void;
    const reached = new Promise<void>((r) => (stored = r));
    await mine.route('**/api/channels/*/messages', async (route) => {
      if (route.request().method() !== 'POST') return route.continue();
      await route.fetch();
      await own.kill();
      await route.abort('connectionreset');
      stored();
    });
    await composer(mine).fill('Overleeft dit het?');
    await composer(mine).press('Enter');
    await reached;
    await mine.unroute('**/api/channels/*/messages');
    await expect(message(mine, 'Overleeft dit het?')).toHaveCount(1);

    await own.restart();
    for (const page of [mine, theirs]) {
      await expect(message(page, 'Overleeft dit het?')).toHaveCount(1);
      await expect(page.getByText(/Niet verstuurd/)).toHaveCount(0);
      await expect(page.getByText('Wordt verstuurd…')).toHaveCount(0);
    }
    // Still once after the dust settles (a late repeat would show here).
    await mine.waitForTimeout(500);
    await expect(message(theirs, 'Overleeft dit het?')).toHaveCount(1);
  } finally {
    await own.stop();
  }
});

test('a refused send keeps its text with "Opnieuw proberen", which sends it once', async ({ browser }) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  await newChannel(service, owner.token, 'opnieuw');
  const mine = await openWindow(browser, service, owner.token);
  await openChannel(mine, 'opnieuw');

  let posts = 0;
  mine.on('request', (r) => {
    if (r.method() === 'POST' && /\/api\/channels\/[^/]+\/messages$/.test(r.url())) posts++;
  });
  await mine.route('**/api/channels/*/messages', (route) =>
    route.request().method() === 'POST'
      ? route.fulfill({
          status: 500,
          contentType: 'application/json',
          body: JSON.stringify({ error: { code: 'internal', message: 'Er ging iets mis bij de server.' } }),
        })
      : route.continue(),
  );
  await composer(mine).fill('Tweede kans');
  await composer(mine).press('Enter');
  const failed = message(mine, 'Tweede kans');
  await expect(failed.getByText('Niet verstuurd. Er ging iets mis bij de server.')).toBeVisible();
  expect(posts).toBe(1);

  await mine.unroute('**/api/channels/*/messages');
  await failed.getByRole('button', { name: 'Opnieuw proberen' }).click();
  await expect(mine.getByText(/Niet verstuurd/)).toHaveCount(0);
  await expect(message(mine, 'Tweede kans')).toHaveCount(1);
  expect(posts).toBe(2);
  const { json } = await call<{ messages: { content: string }[] }>(
    service,
    'GET',
    `/api/channels/${(await mine.evaluate(() => location.hash)).split('/').pop()}/messages`,
    owner.token,
  );
  expect(json.messages.filter((m) => m.content === 'Tweede kans')).toHaveLength(1);
});

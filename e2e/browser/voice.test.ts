import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { login, openSignedIn, seeded } from './kit.ts';

// Voice rooms on the development service's own media path: members on one
// machine talk to each other directly. The fake microphone beeps, so a member
// who is heard shows as speaking at the other end.

let service: ServiceInstance;

test.beforeEach(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
});
test.afterEach(async ({ context }) => {
  await context.close();
  await service?.stop();
});

// Generous: a join opens the microphone, negotiates and only then carries sound.
const AUDIO_MS = 25_000;

/** Counts the page's peer connections, so a test can see them close. */
async function watchPeers(context: BrowserContext) {
  await context.addInitScript(() => {
    const Original = window.RTCPeerConnection;
    const made: RTCPeerConnection[] = [];
    (window as unknown as { __peers: RTCPeerConnection[] }).__peers = made;
    window.RTCPeerConnection = class extends Original {
      constructor(config?: RTCConfiguration) {
        super(config);
        made.push(this);
      }
    } as typeof RTCPeerConnection;
  });
}

const peerStates = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { __peers: RTCPeerConnection[] }).__peers.map((p) => p.connectionState),
  );

async function member(browser: Browser, username: string) {
  const context = await browser.newContext();
  await watchPeers(context);
  const page = await context.newPage();
  const { token, user } = await login(service, username, seeded(service, username).password);
  await openSignedIn(page, service, token);
  return { context, page, token, id: user.id, name: user.displayName };
}

async function enter(page: Page, channel: string) {
  await page
    .getByRole('navigation', { name: 'Kanalen' })
    .getByRole('link', { name: channel })
    .click();
}

async function openMembers(page: Page) {
  const panel = page.getByRole('complementary', { name: 'Leden' });
  if (!(await panel.isVisible()))
    await page.getByRole('banner').getByRole('button', { name: 'Leden', exact: true }).click();
  await expect(panel).toBeVisible();
  return panel;
}

const speaking = (page: Page, userId: string) =>
  page.locator(`[data-speaker-id="${userId}"][data-speaking]`);

test('two members in a channel’s room hear each other, and one leaving shows at the other', async ({
  browser,
}) => {
  const anna = await member(browser, 'anna');
  const bram = await member(browser, 'bram');
  const annaPanel = await openMembers(anna.page);
  await openMembers(bram.page);

  await enter(anna.page, 'algemeen');
  await enter(bram.page, 'algemeen');

  const bramRow = annaPanel.getByRole('listitem').filter({ hasText: bram.name });
  await expect(bramRow).toContainText('In #algemeen', { timeout: AUDIO_MS });

  // Each hears the other's beeps.
  await expect(speaking(anna.page, bram.id).first()).toBeAttached({ timeout: AUDIO_MS });
  await expect(speaking(bram.page, anna.id).first()).toBeAttached({ timeout: AUDIO_MS });

  await bram.context.close();
  await expect(bramRow).not.toContainText('In #algemeen', { timeout: AUDIO_MS });
  // Anna's connection to Bram is gone with him.
  await expect.poll(() => peerStates(anna.page), { timeout: AUDIO_MS }).toEqual(['closed']);
  await anna.context.close();
});

test('the same member joining in a second tab ends the first tab’s session', async ({
  browser,
}) => {
  const anna = await member(browser, 'anna');
  const bram = await member(browser, 'bram');
  // Speaking shows on the avatars in the members panel.
  await openMembers(anna.page);
  const bramPanel = await openMembers(bram.page);
  await enter(bram.page, 'algemeen');
  await enter(anna.page, 'algemeen');
  await expect(speaking(anna.page, bram.id).first()).toBeAttached({ timeout: AUDIO_MS });

  // The same browser, so the same stored session, in a second tab.
  const second = await anna.context.newPage();
  await second.goto(`${service.url}/`);
  await expect(second.getByRole('heading', { level: 1, name: 'algemeen' })).toBeAttached();
  await openMembers(second);
  await enter(second, 'muziek');

  await expect.poll(() => peerStates(anna.page), { timeout: AUDIO_MS }).toEqual(['closed']);
  // The second tab sits in its own room, alone; Bram sees Anna there.
  await expect(bramPanel.getByRole('listitem').filter({ hasText: anna.name })).toContainText(
    'In #muziek',
    { timeout: AUDIO_MS },
  );
  await expect.poll(() => peerStates(bram.page), { timeout: AUDIO_MS }).toEqual(['closed']);

  // Back in Bram's room from the second tab, the two hear each other again.
  await enter(second, 'algemeen');
  await expect(speaking(second, bram.id).first()).toBeAttached({ timeout: AUDIO_MS });
  await expect(speaking(bram.page, anna.id).first()).toBeAttached({ timeout: AUDIO_MS });
  await bram.context.close();
  await anna.context.close();
});

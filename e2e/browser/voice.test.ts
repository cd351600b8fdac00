import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { login, openSignedIn, seeded } from './kit.ts';
import {
  expectHeard,
  expectSilent,
  HEARD_DB,
  joinRoom,
  strip,
  levelDb,
  memberEntry,
  stripButton,
  voiceMember,
  type VoiceMember,
} from './voiceKit.ts';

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

test.describe('three members in one room', () => {
  test('all three hear each other, a volume of 0 silences that member only, and one leaving goes at the others', async ({
    browser,
  }) => {
    test.setTimeout(120_000);
    const members = [
      await voiceMember(browser, service, 'anna'),
      await voiceMember(browser, service, 'bram'),
    ];
    for (const m of members) await joinRoom(m.page, 'algemeen');
    // The third comes in while the other two are already talking.
    const chris = await voiceMember(browser, service, 'chris');
    members.push(chris);
    await joinRoom(chris.page, 'algemeen');
    const [anna, bram] = members as [VoiceMember, VoiceMember, VoiceMember];

    for (const listener of members)
      for (const speaker of members)
        if (speaker !== listener) await expectHeard(listener.page, { member: speaker.id });

    // Bram turns Chris down to nothing: Chris is gone at Bram, Anna is not, and
    // Anna still hears Chris.
    const chrisAtBram = bram.page
      .getByRole('list', { name: 'Spraak in #algemeen' })
      .getByRole('listitem')
      .filter({ hasText: chris.name });
    await chrisAtBram.getByRole('button').click({ button: 'right' });
    const popover = bram.page.getByRole('dialog', { name: `Volume van ${chris.name}` });
    await popover.getByRole('slider').fill('0');
    await expect(popover).toContainText('0 %');
    await expectSilent(bram.page, { member: chris.id });
    await expectHeard(bram.page, { member: anna.id });
    await expectHeard(anna.page, { member: chris.id });
    expect(await levelDb(bram.page, { bus: 'voice' })).toBeGreaterThan(HEARD_DB);

    await bram.page.keyboard.press('Escape');

    // The volume stays with Bram's client: after a reload Chris is still silent there.
    await bram.page.reload();
    await joinRoom(bram.page, 'algemeen');
    await expectHeard(bram.page, { member: anna.id });
    await expectSilent(bram.page, { member: chris.id });

    // Back to 100 %: heard again.
    await chrisAtBram.getByRole('button').click({ button: 'right' });
    await popover.getByRole('button', { name: 'Terug naar 100 %' }).click();
    await expectHeard(bram.page, { member: chris.id });
    await bram.page.keyboard.press('Escape');

    // Chris leaves: the others take his voice out, and every members panel shows him
    // outside the room.
    const panels = await Promise.all(members.map((m) => openMembers(m.page)));
    const chrisRows = panels.map((p) => p.getByRole('listitem').filter({ hasText: chris.name }));
    for (const row of chrisRows) await expect(row).toContainText('In #algemeen');
    await stripButton(chris.page, 'Verlaten').click();
    await expect(stripButton(chris.page, 'Meedoen')).toBeVisible();
    for (const m of [anna, bram])
      await expect.poll(() => memberEntry(m.page, chris.id), { timeout: AUDIO_MS }).toBe('removed');
    for (const row of chrisRows)
      await expect(row).not.toContainText('In #algemeen', { timeout: AUDIO_MS });
    // The two left hear each other on.
    await expectHeard(anna.page, { member: bram.id });
    expect(await memberEntry(anna.page, bram.id)).toBe('wired');
    for (const m of members) await m.context.close();
  });
});

/** The realtime connection is back: the banner about the lost connection is gone. */
async function gatewayBack(page: Page) {
  await expect(page.getByText('Verbinding maken met de server…')).toHaveCount(0, {
    timeout: AUDIO_MS,
  });
  await expect(page.getByText(/^Geen verbinding met de server\. Over/)).toHaveCount(0, {
    timeout: AUDIO_MS,
  });
}

test.describe('when the service goes away', () => {
  /** Both are in the room again and hear each other; then they go. */
  type InRoom = { page: Page; context: BrowserContext; id: string };
  async function backTogether(a: InRoom, b: InRoom) {
    for (const m of [a, b])
      await expect(stripButton(m.page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
    await expectHeard(a.page, { member: b.id });
    await expectHeard(b.page, { member: a.id });
    for (const m of [a, b]) await m.context.close();
  }
  test('members keep talking while it is looked for, show the room lost, and rejoin once it is back', async ({
    browser,
  }) => {
    test.setTimeout(150_000);
    const anna = await voiceMember(browser, service, 'anna');
    const bram = await voiceMember(browser, service, 'bram');
    await joinRoom(anna.page, 'algemeen');
    await joinRoom(bram.page, 'algemeen');
    await expectHeard(anna.page, { member: bram.id });

    await service.kill();
    for (const m of [anna, bram])
      await expect(strip(m.page)).toContainText('Verbinding herstellen…', { timeout: AUDIO_MS });
    // The audio runs between the members themselves, so it goes on meanwhile.
    await expectHeard(anna.page, { member: bram.id });
    await expectHeard(bram.page, { member: anna.id });

    // Away for long: the room counts as lost, and an automatic rejoin is announced.
    for (const m of [anna, bram]) {
      await expect(strip(m.page)).toContainText('Verbinding kwijt', { timeout: AUDIO_MS });
      await expect(strip(m.page)).toContainText('· zo opnieuw');
      await expect(stripButton(m.page, 'Opnieuw')).toBeVisible();
    }

    service = await service.restart();
    await backTogether(anna, bram);
  });

  test('back soon: the room is joined again at once, without a lost phase the member must act on', async ({
    browser,
  }) => {
    test.setTimeout(120_000);
    const anna = await voiceMember(browser, service, 'anna');
    const bram = await voiceMember(browser, service, 'bram');
    await joinRoom(anna.page, 'algemeen');
    await joinRoom(bram.page, 'algemeen');
    await expectHeard(anna.page, { member: bram.id });

    await service.kill();
    await expect(strip(anna.page)).toContainText('Verbinding herstellen…', { timeout: AUDIO_MS });
    service = await service.restart();
    await backTogether(anna, bram);
  });

  test('after three failed rejoins the room stays lost, and Opnieuw brings the member back', async ({
    browser,
  }) => {
    test.setTimeout(150_000);
    const anna = await voiceMember(browser, service, 'anna');
    await joinRoom(anna.page, 'algemeen');
    // From now on Anna's joins do not get through.
    const join = '**/api/channels/*/voice/join';
    let attempts = 0;
    await anna.page.route(join, async (route) => {
      attempts++;
      await route.abort('connectionrefused');
    });
    await service.kill();
    await expect(strip(anna.page)).toContainText('Verbinding herstellen…', { timeout: AUDIO_MS });
    service = await service.restart();
    await expect(strip(anna.page)).toContainText('· zo opnieuw', { timeout: AUDIO_MS });
    // 2, 8 and 20 s apart: the third failure ends the automatic attempts.
    await expect
      .poll(
        async () => {
          const text = await strip(anna.page).innerText();
          return text.includes('Verbinding kwijt') && !text.includes('zo opnieuw');
        },
        { timeout: 90_000 },
      )
      .toBe(true);
    expect(attempts).toBe(3);

    await anna.page.unroute(join);
    await stripButton(anna.page, 'Opnieuw').click();
    await expect(stripButton(anna.page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
    await anna.context.close();
  });
});

test.describe('a join that fails', () => {
  test('a grant the media path refuses shows the problem, and Opnieuw works once it is real again', async ({
    browser,
  }) => {
    const anna = await voiceMember(browser, service, 'anna');
    // The service's answer reaches the page with its grant tampered with.
    const join = '**/api/channels/*/voice/join';
    await anna.page.route(join, async (route) => {
      const response = await route.fetch();
      const grant = await response.json();
      await route.fulfill({ response, json: { ...grant, token: `${grant.token}x` } });
    });
    await enter(anna.page, 'algemeen');
    await expect(strip(anna.page)).toContainText('De spraakserver reageert niet', {
      timeout: AUDIO_MS,
    });
    await expect(strip(anna.page)).toContainText(
      'Probeer het zo nog eens. Blijft dit zo, dan ligt de spraakserver er waarschijnlijk uit.',
    );
    await expect(stripButton(anna.page, 'Laat maar')).toBeVisible();

    await anna.page.unroute(join);
    await stripButton(anna.page, 'Opnieuw').click();
    await expect(stripButton(anna.page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
    await expect(strip(anna.page)).toContainText('Spraak verbonden');
    await anna.context.close();
  });

  test('with the service down the join is refused in Dutch, and Opnieuw works once it is back', async ({
    browser,
  }) => {
    test.setTimeout(120_000);
    const anna = await voiceMember(browser, service, 'anna');
    const bram = await voiceMember(browser, service, 'bram');
    await joinRoom(bram.page, 'algemeen');
    // Anna has been in voice before, so all the page needs for it is loaded.
    await joinRoom(anna.page, 'algemeen');
    await stripButton(anna.page, 'Verlaten').click();
    await service.kill();
    await stripButton(anna.page, 'Meedoen').click();
    await expect(strip(anna.page)).toContainText('Meedoen lukte niet', { timeout: AUDIO_MS });
    await expect(strip(anna.page)).toContainText(
      'Geen verbinding met de server. Check je internet en probeer het nog eens.',
    );
    // A failed join is not tried again by itself.
    service = await service.restart();
    await gatewayBack(anna.page);
    await expect(strip(anna.page)).toContainText('Meedoen lukte niet');

    await stripButton(anna.page, 'Opnieuw').click();
    await expect(stripButton(anna.page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
    // Bram came back by himself; the two hear each other.
    await expect(stripButton(bram.page, 'Verlaten')).toBeVisible({ timeout: AUDIO_MS });
    await expectHeard(anna.page, { member: bram.id });
    await anna.context.close();
    await bram.context.close();
  });
});

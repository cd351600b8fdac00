import { expect, test, type Locator, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, freshMember, login, openSignedIn } from './kit.ts';

// The room of a channel in its three layouts, the resize handles and the
// layout choice, in Chromium against a fresh development service (one per worker).

let service: ServiceInstance;
let token: string;

test.beforeAll(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
  token = (await login(service, service.owner.username, service.owner.password)).token;
});
test.afterAll(async () => {
  await service?.stop();
});

type Layout = 'classic' | 'current' | 'cinema';

/** Opens the first channel signed in, with the given stored layout values. */
async function openRoom(page: Page, ui: Record<string, unknown> = {}, as = token) {
  await openSignedIn(page, service, as, ui);
  // The stage area has drawn: the idle stage's header, or the folded row.
  await expect(stage(page).getByText('Podium', { exact: true }).first()).toBeVisible();
}

const stage = (page: Page) => page.getByRole('region', { name: 'Podium' });
const room = (page: Page) => page.locator('.room-body');
const separator = (page: Page, name: string) => page.getByRole('separator', { name });
const storedUi = (page: Page) =>
  page.evaluate(
    () => JSON.parse(localStorage.getItem('jabberden.ui') ?? '{}').state as Record<string, unknown>,
  );

async function box(locator: Locator) {
  const b = await locator.boundingBox();
  expect(b, 'laid out').not.toBeNull();
  return b!;
}

async function innerWidth(locator: Locator): Promise<number> {
  return locator.evaluate((el) => {
    const s = getComputedStyle(el);
    return el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
  });
}

async function innerHeight(locator: Locator): Promise<number> {
  return locator.evaluate((el) => {
    const s = getComputedStyle(el);
    return el.clientHeight - parseFloat(s.paddingTop) - parseFloat(s.paddingBottom);
  });
}

/** The given parts lie within the window (the room's within its padding) and do not overlap. */
async function expectInside(page: Page, parts: Locator[], roomParts: Locator[] = []) {
  const viewport = page.viewportSize()!;
  const r = await box(room(page));
  const inner = { x: r.x + 16, y: r.y + 16, width: r.width - 32, height: r.height - 32 };
  const within = (
    b: { x: number; y: number; width: number; height: number },
    area: typeof inner,
  ) => {
    expect(b.x).toBeGreaterThanOrEqual(area.x - 0.5);
    expect(b.y).toBeGreaterThanOrEqual(area.y - 0.5);
    expect(b.x + b.width).toBeLessThanOrEqual(area.x + area.width + 0.5);
    expect(b.y + b.height).toBeLessThanOrEqual(area.y + area.height + 0.5);
  };
  const boxes = await Promise.all([...roomParts, ...parts].map(box));
  boxes.forEach((b, i) => within(b, i < roomParts.length ? inner : { x: 0, y: 0, ...viewport }));
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i]!;
      const b = boxes[j]!;
      const apart =
        a.x + a.width <= b.x + 0.5 ||
        b.x + b.width <= a.x + 0.5 ||
        a.y + a.height <= b.y + 0.5 ||
        b.y + b.height <= a.y + 0.5;
      expect(apart, `parts ${i} and ${j} overlap`).toBe(true);
    }
}

const SIZES = [
  { width: 1280, height: 800 },
  { width: 960, height: 600 },
];

const LAYOUTS: Array<{
  layout: Layout;
  check(page: Page): Promise<void>;
}> = [
  {
    layout: 'classic',
    async check(page) {
      // Channels on the left, the chat under the stage, no side pane.
      await expect(page.getByRole('complementary', { name: 'Zijbalk' })).toBeVisible();
      const chat = page.getByRole('region', { name: 'Chat', exact: true });
      await expect(chat.getByRole('textbox', { name: /^Bericht aan #/ })).toBeVisible();
      await expect(page.getByRole('complementary', { name: 'Chat' })).toHaveCount(0);
      const handle = separator(page, 'Hoogte van het podium');
      await expect(handle).toBeVisible();
      const [s, c] = [await box(stage(page)), await box(chat)];
      expect(c.y).toBeGreaterThan(s.y + s.height);
      // The stage is drawn at its stored height clamped between 312 and the column less 248.
      const column = (await innerHeight(page.locator('.room-column'))) - 12;
      expect(Math.round(s.height)).toBe(Math.max(312, Math.min(376, column - 248)));
      await expect(handle).toHaveAttribute('aria-valuenow', String(Math.round(s.height)));
      await expectInside(
        page,
        [page.getByRole('complementary', { name: 'Zijbalk' })],
        [stage(page), chat],
      );
    },
  },
  {
    layout: 'current',
    async check(page) {
      // The soundboard under the stage and the chat in the side pane at its clamped width.
      await expect(page.getByRole('complementary', { name: 'Zijbalk' })).toHaveCount(0);
      await expect(page.getByRole('navigation', { name: 'Kanalen' })).toBeVisible();
      const chat = page.getByRole('complementary', { name: 'Chat' });
      await expect(chat).toBeVisible();
      await expect(separator(page, 'Hoogte van het soundboard')).toBeVisible();
      const sounds = page.locator('.room-sounds');
      await expect(sounds.getByText('Soundboard', { exact: true })).toBeVisible();
      const roomWidth = await innerWidth(room(page));
      const width = Math.max(320, Math.min(384, roomWidth - 412));
      expect(Math.round((await box(chat)).width)).toBe(width);
      await expect(separator(page, 'Breedte van Chat')).toHaveAttribute(
        'aria-valuenow',
        String(width),
      );
      expect((await box(sounds)).y).toBeGreaterThan((await box(stage(page))).y);
      await expectInside(page, [], [stage(page), sounds, chat]);
    },
  },
  {
    layout: 'cinema',
    async check(page) {
      // The stage over the room width, the chat closed until the header opens it.
      await expect(page.getByRole('complementary', { name: 'Chat' })).toHaveCount(0);
      const toggle = page.getByRole('banner').getByRole('button', { name: /^Chat/ });
      await expect(toggle).toHaveAttribute('aria-pressed', 'false');
      // The six new messages are unread: the closed chat shows the count.
      await expect(toggle.getByLabel('6 ongelezen berichten')).toHaveText('6');
      // The soundboard starts collapsed in cinema: no separator.
      await expect(separator(page, 'Hoogte van het soundboard')).toHaveCount(0);
      const roomWidth = await innerWidth(room(page));
      expect(Math.round((await box(stage(page))).width)).toBe(Math.round(roomWidth));
      await expectInside(page, [], [stage(page), page.locator('.room-sounds')]);

      await toggle.click();
      const chat = page.getByRole('complementary', { name: 'Chat' });
      await expect(chat).toBeVisible();
      await expect(toggle).toHaveAttribute('aria-pressed', 'true');
      await expectInside(page, [], [stage(page), page.locator('.room-sounds'), chat]);
      await chat.getByRole('button', { name: 'Chat sluiten' }).click();
      await expect(chat).toHaveCount(0);
      await expect(toggle).toBeFocused();
    },
  },
];

for (const size of SIZES)
  for (const { layout, check } of LAYOUTS)
    test(`${layout} at ${size.width}×${size.height}`, async ({ page }) => {
      const errors: string[] = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.setViewportSize(size);
      // A shown chat marks the history read: cinema counts the unread with a newcomer,
      // who starts with all history read and then gets six messages.
      const as = layout === 'cinema' ? (await freshMember(service, 'Kijker')).token : token;
      if (layout === 'cinema') {
        const { json } = await call<{ channels: { id: string; position: number }[] }>(
          service, 'GET', '/api/channels', token,
        );
        const first = [...json.channels].sort((a, b) => a.position - b.position)[0]!;
        for (let i = 1; i <= 6; i++)
          await call(service, 'POST', `/api/channels/${first.id}/messages`, token, { content: `Nieuw ${i}` });
      }
      await openRoom(page, { roomLayout: layout }, as);
      await page.screenshot({
        path: test.info().outputPath(`${layout}-${size.width}x${size.height}.png`),
      });
      await check(page);
      expect(errors).toEqual([]);
    });

test('a stored side pane width of 720 is drawn 588 wide in a room 1000 wide', async ({ page }) => {
  await page.setViewportSize({ width: 1032, height: 700 });
  await openRoom(page, { roomLayout: 'current', sidePanelWidth: 720 });
  expect(await innerWidth(room(page))).toBe(1000);
  expect(Math.round((await box(page.getByRole('complementary', { name: 'Chat' }))).width)).toBe(
    588,
  );
  // Drawing clamps; the stored value stays as it was.
  expect((await storedUi(page)).sidePanelWidth).toBe(720);
});

test('in current and cinema, a collapsed stage narrows the column and the chat takes the rest', async ({
  page,
}) => {
  await openRoom(page, { roomLayout: 'current', stageCollapsed: true });
  const roomWidth = await innerWidth(room(page));
  const column = await box(page.locator('.room-column'));
  expect(Math.round(column.width)).toBe(Math.round(Math.min(440, Math.max(320, roomWidth * 0.31))));
  const chat = page.getByRole('complementary', { name: 'Chat' });
  expect(Math.round((await box(chat)).width)).toBe(Math.round(roomWidth - column.width - 16));
  await expect(separator(page, 'Breedte van Chat')).toHaveCount(0);
  await expect(separator(page, 'Hoogte van het soundboard')).toHaveCount(0);
});

interface HandleCase {
  name: string;
  layout: Layout;
  /** the limits in the room as laid out */
  limits(page: Page): Promise<{ min: number; max: number }>;
  /** the size the handle controls, as drawn */
  drawn(page: Page): Promise<number>;
  /** a pointer move that grows the value */
  grow: { dx: number; dy: number };
  growKey: string;
  shrinkKey: string;
  defaultValue: number;
  stored: string;
}

const HANDLE_CASES: HandleCase[] = [
  {
    name: 'Breedte van de zijbalk',
    layout: 'classic',
    limits: async (page) => ({
      min: 244,
      max: Math.min(400, (await page.evaluate(() => window.innerWidth)) - 756),
    }),
    drawn: async (page) =>
      Math.round((await box(page.getByRole('complementary', { name: 'Zijbalk' }))).width),
    grow: { dx: 1, dy: 0 },
    growKey: 'ArrowRight',
    shrinkKey: 'ArrowLeft',
    defaultValue: 288,
    stored: 'classicSidebarWidth',
  },
  {
    name: 'Breedte van Chat',
    layout: 'current',
    limits: async (page) => ({
      min: 320,
      max: Math.min(720, (await innerWidth(room(page))) - 412),
    }),
    drawn: async (page) =>
      Math.round((await box(page.getByRole('complementary', { name: 'Chat' }))).width),
    grow: { dx: -1, dy: 0 },
    growKey: 'ArrowLeft',
    shrinkKey: 'ArrowRight',
    defaultValue: 384,
    stored: 'sidePanelWidth',
  },
  {
    name: 'Hoogte van het podium',
    layout: 'classic',
    limits: async (page) => ({
      min: 312,
      max: (await innerHeight(page.locator('.room-column'))) - 12 - 248,
    }),
    drawn: async (page) => Math.round((await box(stage(page))).height),
    grow: { dx: 0, dy: 1 },
    growKey: 'ArrowDown',
    shrinkKey: 'ArrowUp',
    defaultValue: 376,
    stored: 'classicStageHeight',
  },
  {
    name: 'Hoogte van het soundboard',
    layout: 'current',
    limits: async (page) => ({
      min: 108,
      max: Math.min(480, (await innerHeight(page.locator('.room-column'))) - 12 - 312),
    }),
    drawn: async (page) => Math.round((await box(page.locator('.room-sounds'))).height),
    grow: { dx: 0, dy: -1 },
    growKey: 'ArrowUp',
    shrinkKey: 'ArrowDown',
    defaultValue: 116,
    stored: 'soundsHeight',
  },
];

for (const c of HANDLE_CASES)
  test(`"${c.name}" stops at its limits by pointer and keyboard`, async ({ page }) => {
    await openRoom(page, { roomLayout: c.layout });
    const handle = separator(page, c.name);
    const { min, max } = await c.limits(page);
    await expect(handle).toHaveAttribute('aria-valuemin', String(min));
    await expect(handle).toHaveAttribute('aria-valuemax', String(max));
    await expect(handle).toHaveAttribute('aria-valuenow', String(c.defaultValue));

    const drag = async (by: number) => {
      const b = await box(handle);
      const x = b.x + b.width / 2;
      const y = b.y + b.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + c.grow.dx * by, y + c.grow.dy * by, { steps: 8 });
      await page.mouse.up();
    };
    const expectValue = async (value: number) => {
      await expect(handle).toHaveAttribute('aria-valuenow', String(value));
      expect(await c.drawn(page)).toBe(value);
      expect((await storedUi(page))[c.stored]).toBe(value);
    };

    // A small drag follows the pointer.
    await drag(40);
    await expectValue(c.defaultValue + 40);
    // Far past either end stops at the limit.
    await drag(800);
    await expectValue(max);
    await drag(-800);
    await expectValue(min);

    // Keys: 24 a step, Home and End to the ends, never past them.
    await handle.focus();
    await page.keyboard.press(c.growKey);
    await expectValue(min + 24);
    await page.keyboard.press(c.shrinkKey);
    await page.keyboard.press(c.shrinkKey);
    await expectValue(min);
    await page.keyboard.press('End');
    await expectValue(max);
    await page.keyboard.press(c.growKey);
    await expectValue(max);
    await page.keyboard.press('Home');
    await expectValue(min);

    // A double click goes back to the default; the value survives a reload.
    await handle.dblclick();
    await expectValue(c.defaultValue);
    await page.keyboard.press(c.growKey);
    await page.reload();
    await expect(separator(page, c.name)).toHaveAttribute(
      'aria-valuenow',
      String(c.defaultValue + 24),
    );
  });

test('a height handle ignores the secondary button', async ({ page }) => {
  await openRoom(page, { roomLayout: 'classic' });
  const handle = separator(page, 'Hoogte van het podium');
  const b = await box(handle);
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(b.x + b.width / 2, b.y + 80, { steps: 4 });
  await page.mouse.up({ button: 'right' });
  await expect(handle).toHaveAttribute('aria-valuenow', '376');
});

test('the layout chosen in the settings is kept after a reload', async ({ page }) => {
  await openRoom(page);
  await expect(page.getByRole('complementary', { name: 'Zijbalk' })).toBeVisible();
  await page.getByRole('button', { name: 'Instellingen' }).click();
  const dialog = page.getByRole('dialog', { name: 'Instellingen' });
  await dialog.getByRole('button', { name: 'App', exact: true }).click();
  const choice = dialog.getByRole('group', { name: 'Kamerindeling' });
  await expect(choice.getByRole('radio', { name: 'Klassiek' })).toBeChecked();
  await choice.getByText('Naast elkaar').click();
  await expect(choice.getByRole('radio', { name: 'Naast elkaar' })).toBeChecked();
  await page.screenshot({ path: test.info().outputPath('layout-choice.png') });
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
  await expect(page.getByRole('complementary', { name: 'Chat' })).toBeVisible();
  await expect(page.getByRole('complementary', { name: 'Zijbalk' })).toHaveCount(0);

  await page.reload();
  await expect(page.getByRole('heading', { level: 1, name: 'algemeen' })).toBeAttached();
  await expect(page.getByRole('complementary', { name: 'Chat' })).toBeVisible();
  await expect(page.getByRole('complementary', { name: 'Zijbalk' })).toHaveCount(0);
  expect((await storedUi(page)).roomLayout).toBe('current');
});

test('in cinema, "Leden" hides the chat and closing it brings the chat back only when it was open', async ({
  page,
}) => {
  await openRoom(page, { roomLayout: 'cinema' });
  const members = page.getByRole('complementary', { name: 'Leden' });
  const chat = page.getByRole('complementary', { name: 'Chat' });
  const membersToggle = page
    .getByRole('banner')
    .getByRole('button', { name: 'Leden', exact: true });

  await membersToggle.click();
  await expect(members).toBeVisible();
  await members.getByRole('button', { name: 'Leden sluiten' }).click();
  await expect(members).toHaveCount(0);
  await expect(chat).toHaveCount(0);
  await expect(membersToggle).toBeFocused();

  await page.getByRole('banner').getByRole('button', { name: /^Chat/ }).click();
  await expect(chat).toBeVisible();
  await membersToggle.click();
  await expect(members).toBeVisible();
  await expect(chat).toHaveCount(0);
  await members.getByRole('button', { name: 'Leden sluiten' }).click();
  await expect(chat).toBeVisible();
});

test('a chat pane at most 372 wide puts the channel name under its title', async ({ page }) => {
  const pane = () => page.getByRole('complementary', { name: 'Chat' });
  const title = () => pane().locator('.pane-title-text');
  const name = () => pane().locator('.pane-channel');
  const under = async () => {
    const [t, n] = [await box(title()), await box(name())];
    return n.y >= t.y + t.height - 1;
  };
  await openRoom(page, { roomLayout: 'current', sidePanelWidth: 372 });
  expect(Math.round((await box(pane())).width)).toBe(372);
  expect(await under()).toBe(true);
  await expect(name()).toHaveText('#algemeen');

  // One pixel wider, borders counted, and the name sits beside the title again.
  await openRoom(page, { roomLayout: 'current', sidePanelWidth: 373 });
  expect(Math.round((await box(pane())).width)).toBe(373);
  const [t2, n2] = [await box(title()), await box(name())];
  expect(Math.abs(n2.y + n2.height / 2 - (t2.y + t2.height / 2))).toBeLessThan(4);

  await separator(page, 'Breedte van Chat').focus();
  await page.keyboard.press('ArrowRight');
  await expect(separator(page, 'Breedte van Chat')).toHaveAttribute('aria-valuenow', '349');
  await expect.poll(under).toBe(true);
});

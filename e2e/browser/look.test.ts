import { expect, test, type Locator, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, freshMember, login, openSettings, openSignedIn, seeded } from './kit.ts';

// How the screens read: small text against what it really sits on, the account card
// in a small window, and buttons that can be told apart by name.

let service: ServiceInstance;
let owner: string;

test.beforeAll(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
  owner = (await login(service, 'eigenaar', seeded(service, 'eigenaar').password)).token;
  // A disabled account, so that group management shows its dimmed list.
  const gone = await freshMember(service, 'Oud');
  expect(
    (await call(service, 'PATCH', `/api/admin/users/${gone.id}`, owner, { disabled: true })).status,
  ).toBe(200);
  // Two open invites besides the seeded one, and a second session of the owner's.
  for (const maxUses of [1, 5]) {
    await call(service, 'POST', '/api/invites', owner, { maxUses, expiresInHours: 24 });
  }
  await login(service, 'eigenaar', seeded(service, 'eigenaar').password, 'Laptop');
});
test.afterAll(async () => {
  await service?.stop();
});

interface Measured {
  text: string;
  ratio: number;
}

/**
 * The contrast of every piece of small text under `root` (but a control that is off),
 * from the computed colours: the text's colour over the backgrounds behind it, blended
 * through every ancestor's opacity.
 */
function measureContrast(root: Element): Measured[] {
  type Rgba = [number, number, number, number];
  const parse = (css: string): Rgba => {
    const m = /rgba?\(([^)]+)\)/.exec(css);
    if (!m) return [0, 0, 0, 0];
    const p = m[1]!
      .split(/[\s,/]+/)
      .filter(Boolean)
      .map(Number);
    return [p[0]!, p[1]!, p[2]!, p[3] ?? 1];
  };
  const over = (top: Rgba, under: Rgba): Rgba => [
    top[0] * top[3] + under[0] * (1 - top[3]),
    top[1] * top[3] + under[1] * (1 - top[3]),
    top[2] * top[3] + under[2] * (1 - top[3]),
    1,
  ];
  const mix = (a: Rgba, b: Rgba, t: number): Rgba => over([a[0], a[1], a[2], t], b);
  const luminance = (c: Rgba) => {
    const f = (v: number) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  };
  const out: Measured[] = [];
  for (const el of root.querySelectorAll('*')) {
    const text = [...el.childNodes]
      .filter((n) => n.nodeType === Node.TEXT_NODE)
      .map((n) => n.textContent ?? '')
      .join('')
      .trim();
    if (!text || el.closest('[disabled], [aria-disabled="true"]')) continue;
    const box = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    if (box.width === 0 || box.height === 0 || style.visibility !== 'visible') continue;
    const px = parseFloat(style.fontSize);
    const large = px >= 24 || (px >= 18.66 && Number(style.fontWeight) >= 700);
    if (large) continue;
    const chain: Element[] = [];
    for (let e: Element | null = el; e; e = e.parentElement) chain.unshift(e);
    // Text on a picture or gradient alone (an avatar's initials, beside the name they stand
    // for) has no one colour to measure against; a picture over a colour counts as that colour.
    const pictureOnly = (e: Element) => {
      const s = getComputedStyle(e);
      return s.backgroundImage !== 'none' && parse(s.backgroundColor)[3] === 0;
    };
    if (chain.some(pictureOnly)) continue;
    let behind: Rgba = [255, 255, 255, 1];
    const faded: Array<[number, Rgba]> = [];
    for (const e of chain) {
      const s = getComputedStyle(e);
      if (Number(s.opacity) < 1) faded.push([Number(s.opacity), behind]);
      behind = over(parse(s.backgroundColor), behind);
    }
    let fg = over(parse(style.color), behind);
    let bg = behind;
    for (const [opacity, outside] of faded.reverse()) {
      fg = mix(fg, outside, opacity);
      bg = mix(bg, outside, opacity);
    }
    const [hi, lo] = [luminance(fg), luminance(bg)].sort((a, b) => b - a);
    out.push({ text, ratio: Math.round(((hi! + 0.05) / (lo! + 0.05)) * 100) / 100 });
  }
  return out;
}

const screens: Array<{
  name: string;
  open: (page: Page) => Promise<Locator>;
  /** texts that must be among those measured, so the screen is the one meant */
  includes: string[];
}> = [
  {
    name: 'sign-in',
    open: async (page) => {
      await page.goto(`${service.url}/`);
      await expect(page.getByRole('heading', { name: 'Welkom terug!' })).toBeVisible();
      return page.locator('body');
    },
    includes: ['127.0.0.1'],
  },
  {
    name: 'the room with the members panel',
    open: async (page) => {
      await openSignedIn(page, service, owner, { sidePanel: 'members' });
      await expect(page.getByRole('region', { name: 'Online: 1' })).toBeVisible();
      return page.locator('body');
    },
    includes: ['Kanalen', 'Online · 1', 'Offline · 3', 'Beheerder', '@bram'],
  },
  {
    name: 'account settings',
    open: async (page) => {
      await openSignedIn(page, service, owner);
      return openSettings(page, 'Account');
    },
    includes: ['Beheer', 'Daarmee log je in. Die blijft zo.', 'Deze computer'],
  },
  {
    name: 'group management',
    open: async (page) => {
      await openSignedIn(page, service, owner);
      const dialog = await openSettings(page, 'Groepsbeheer');
      await expect(dialog.getByRole('list', { name: 'Uitgezet' })).toBeVisible();
      return dialog;
    },
    includes: ['Eigenaar', 'Jij', '@oud'],
  },
];

for (const screen of screens) {
  test(`small text reaches 4.5:1 on ${screen.name}`, async ({ page }) => {
    const root = await screen.open(page);
    const measured = await root.evaluate(measureContrast);
    const texts = measured.map((m) => m.text);
    for (const t of screen.includes)
      expect(
        texts.filter((x) => x.startsWith(t)),
        t,
      ).not.toEqual([]);
    expect(measured.filter((m) => m.ratio < 4.5)).toEqual([]);
  });
}

/** The boxes under `card` that stick out of it, by their text (or tag). */
const outside = (card: Locator) =>
  card.evaluate((el) => {
    const frame = el.getBoundingClientRect();
    return [...el.querySelectorAll('*')]
      .filter((e) => {
        const box = e.getBoundingClientRect();
        return box.width > 0 && (box.left < frame.left - 0.5 || box.right > frame.right + 0.5);
      })
      .map((e) => e.textContent?.trim() || e.tagName);
  });

for (const [width, height] of [
  [1280, 800],
  [800, 600],
] as const) {
  test(`the profile card fits at ${width}×${height}, with and without a photo preview`, async ({
    page,
  }) => {
    await page.setViewportSize({ width, height });
    await openSignedIn(page, service, owner);
    const dialog = await openSettings(page, 'Account');
    const profile = dialog.getByRole('region', { name: 'Profiel' });
    await expect(profile.getByRole('button', { name: 'Naam opslaan' })).toBeVisible();
    expect(await outside(profile)).toEqual([]);
    await page.screenshot({ path: test.info().outputPath(`profile-${width}.png`) });

    await profile.locator('input[type="file"]').setInputFiles({
      name: 'foto.png',
      mimeType: 'image/png',
      buffer: Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
        'base64',
      ),
    });
    await expect(profile.getByRole('button', { name: 'Foto opslaan' })).toBeVisible();
    expect(await outside(profile)).toEqual([]);
    await page.screenshot({ path: test.info().outputPath(`profile-preview-${width}.png`) });
  });
}

test('no two buttons on a settings page share one name', async ({ page }) => {
  await openSignedIn(page, service, owner);
  const dialog = await openSettings(page, 'Account');
  // With the photo preview open, both the photo and the name have their "Opslaan".
  await dialog.locator('input[type="file"]').setInputFiles({
    name: 'foto.png',
    mimeType: 'image/png',
    buffer: Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
      'base64',
    ),
  });
  await expect(dialog.getByRole('img', { name: 'Je nieuwe foto, vierkant' })).toBeVisible();
  await expect(
    dialog.getByRole('list', { name: 'Sessies' }).getByRole('listitem').nth(1),
  ).toBeVisible();
  const pages: Record<string, string[]> = { Account: await buttonNames(dialog) };

  await dialog
    .getByRole('navigation', { name: 'Onderdelen' })
    .getByRole('button', { name: 'Groepsbeheer' })
    .click();
  await expect(
    dialog.getByRole('list', { name: 'Open uitnodigingen' }).getByRole('listitem'),
  ).toHaveCount(3);
  await expect(dialog.getByRole('list', { name: 'Uitgezet' })).toBeVisible();
  pages.Groepsbeheer = await buttonNames(dialog);

  for (const [name, names] of Object.entries(pages)) {
    const twice = names.filter((n, i) => names.indexOf(n) !== i);
    expect({ page: name, twice }).toEqual({ page: name, twice: [] });
    expect(names.length).toBeGreaterThan(8);
  }
});

/** The accessible names of the buttons in `scope`, from the accessibility tree. */
async function buttonNames(scope: Locator): Promise<string[]> {
  const tree = await scope.ariaSnapshot();
  return [...tree.matchAll(/- button "((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]!);
}

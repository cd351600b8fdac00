// Making a sound from a file in the browser against a development service: the file is
// read and drawn, the piece is chosen on the waveform and in the fields, checked in a
// loop and uploaded; the service keeps exactly that piece at the common loudness.
// Files that cannot become a sound are refused in the drop zone with their texts.
import { expect, test, type Page } from '@playwright/test';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, login, openSignedIn, type Json } from './kit.ts';

let service: ServiceInstance;
let dir: string;

test.beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'jabberden-sounds-'));
  const ffmpeg = (...args: string[]) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);
  // A quiet tone from 2 s to 5 s, with silence before and after it.
  const tone = 'if(between(t,2,5),0.05*sin(2*PI*440*t),0)';
  ffmpeg('-f', 'lavfi', '-i', `aevalsrc='${tone}':s=44100:d=7`, join(dir, 'toon-test_1.wav'));
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc=size=160x120:rate=10',
    '-f',
    'lavfi',
    '-i',
    `aevalsrc='${tone}':s=44100:d=7`,
    '-t',
    '7',
    '-pix_fmt',
    'yuv420p',
    '-c:v',
    'libx264',
    '-c:a',
    'aac',
    '-shortest',
    join(dir, 'clip.mp4'),
  );
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc=size=160x120:rate=10',
    '-t',
    '2',
    '-pix_fmt',
    'yuv420p',
    '-c:v',
    'libx264',
    join(dir, 'stil.mp4'),
  );
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'sine=f=300:sample_rate=16000',
    '-t',
    '120',
    join(dir, 'twee-minuten.wav'),
  );
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'sine=f=300:sample_rate=8000',
    '-t',
    '601',
    '-ac',
    '1',
    join(dir, 'lang.wav'),
  );
});
test.afterAll(() => {
  rmSync(dir, { recursive: true, force: true });
});
test.beforeEach(async () => {
  service = await startService({ rateLimits: false });
});
test.afterEach(async () => {
  await service?.stop();
});

async function boardInFirstChannel(token: string, name: string) {
  const { json } = await call(service, 'GET', '/api/channels', token);
  const channels = (json.channels ?? json) as Array<{ id: string; name: string }>;
  const channelId = channels.find((c) => c.name === 'algemeen')!.id;
  const made = await call(service, 'POST', '/api/soundboards', token, {
    channelId,
    name,
    emoji: null,
  });
  expect(made.status).toBe(200);
  return { channelId, boardId: made.json.id as string };
}

async function openAdd(page: Page) {
  await page.locator('.sounds').getByRole('button', { name: 'Borden en geluiden beheren' }).click();
  const dialog = page.getByRole('dialog', { name: 'Borden en geluiden' });
  await dialog.getByRole('button', { name: 'Geluid toevoegen' }).first().click();
  await expect(dialog.getByRole('heading', { name: 'Geluid toevoegen' })).toBeVisible();
  return dialog;
}

/** Length (ms) and integrated loudness (LUFS) of a stored sound, as ffmpeg measures them. */
function measure(bytes: Buffer) {
  const path = join(dir, `stored-${Date.now()}.ogg`);
  writeFileSync(path, bytes);
  const seconds = Number(
    execFileSync('ffprobe', [
      '-v',
      'error',
      '-show_entries',
      'format=duration',
      '-of',
      'csv=p=0',
      path,
    ])
      .toString()
      .trim(),
  );
  // ebur128 prints its summary on the error output.
  const err = spawnSync(
    'ffmpeg',
    ['-hide_banner', '-nostats', '-i', path, '-af', 'ebur128', '-f', 'null', '-'],
    { encoding: 'utf8' },
  ).stderr;
  const summary = err.slice(err.lastIndexOf('Summary:'));
  const integrated = Number(/I:\s+(-?[\d.]+) LUFS/.exec(summary)?.[1]);
  return { ms: seconds * 1000, lufs: integrated };
}

const field = (page: Page, name: 'Begin' | 'Einde') => page.getByRole('spinbutton', { name });

for (const source of [
  { file: 'toon-test_1.wav', defaultName: 'toon test 1', kind: 'a sound file' },
  { file: 'clip.mp4', defaultName: 'clip', kind: 'a video with sound' },
]) {
  test(`${source.kind} is trimmed on the waveform to 2 s and stored as that piece, evened out`, async ({
    page,
  }) => {
    // Reading, cutting and measuring take a while on a busy machine.
    test.setTimeout(60_000);
    const owner = await login(service, service.owner.username, service.owner.password);
    const { channelId } = await boardInFirstChannel(owner.token, 'Proef');
    await openSignedIn(page, service, owner.token);
    const dialog = await openAdd(page);
    await dialog.getByTestId('sound-file').setInputFiles(join(dir, source.file));

    const wave = dialog.getByRole('img', {
      name: new RegExp(`^Golfvorm van ${source.file.replace('.', '\\.')}`),
    });
    await expect(wave).toBeVisible({ timeout: 15_000 });
    await expect(dialog.getByText(`${source.file} · 0:07`)).toBeVisible();
    await expect(dialog.getByRole('textbox', { name: 'Naam' })).toHaveValue(source.defaultName);
    // A source of 7 s starts with all of it chosen.
    await expect(field(page, 'Begin')).toHaveValue('0:00,0');
    await expect(field(page, 'Einde')).toHaveValue('0:07,0');

    // The region's edges dragged on the waveform, to about 2,4 s and about 4,6 s.
    await expect(dialog.getByRole('status', { name: 'Golfvorm laden' })).toHaveCount(0);
    const box = (await wave.boundingBox())!;
    const x = (s: number) => box.x + (box.width * s) / 7;
    const y = box.y + box.height / 2;
    const drag = async (from: number, to: number) => {
      await page.mouse.move(from, y);
      await page.mouse.down();
      await page.mouse.move((from + to) / 2, y, { steps: 4 });
      await page.mouse.move(to, y, { steps: 4 });
      await page.mouse.up();
    };
    await drag(box.x + 4, x(2.4));
    await drag(box.x + box.width - 4, x(4.6));
    const seconds = async (name: 'Begin' | 'Einde') =>
      Number((await field(page, name).inputValue()).replace('0:0', '').replace(',', '.'));
    await expect.poll(() => seconds('Begin')).toBeGreaterThan(2.2);
    expect(await seconds('Begin')).toBeLessThan(2.6);
    await expect.poll(() => seconds('Einde')).toBeGreaterThan(4.4);
    expect(await seconds('Einde')).toBeLessThan(4.8);

    // Exact edges from the fields; the length follows.
    await field(page, 'Begin').fill('2,5');
    await field(page, 'Begin').press('Enter');
    await field(page, 'Einde').fill('0:04.5');
    await field(page, 'Einde').press('Enter');
    await expect(field(page, 'Begin')).toHaveValue('0:02,5');
    await expect(field(page, 'Einde')).toHaveValue('0:04,5');
    await expect(dialog.getByText('2,0 s\u00a0van hooguit 30 s')).toBeVisible();

    // Checking the piece in a loop, and stopping it.
    await dialog.getByRole('button', { name: 'Stuk afspelen' }).click();
    await dialog.getByRole('button', { name: 'Stoppen' }).click();
    await expect(dialog.getByRole('button', { name: 'Stuk afspelen' })).toBeVisible();

    await dialog.getByRole('textbox', { name: 'Naam' }).fill('proefstuk');
    await dialog.getByRole('button', { name: 'Toevoegen' }).click();
    await expect(page.getByText('‘proefstuk’ staat op ‘Proef’')).toBeVisible({ timeout: 20_000 });
    await expect(dialog.getByRole('button', { name: 'proefstuk voorbeluisteren' })).toBeVisible();

    const { json } = await call(
      service,
      'GET',
      `/api/soundboards?channelId=${channelId}`,
      owner.token,
    );
    const stored = (json as Json).soundboards[0].sounds[0];
    expect(stored.name).toBe('proefstuk');
    const file = await fetch(`${service.url}${stored.url}`);
    expect(file.status).toBe(200);
    const { ms, lufs } = measure(Buffer.from(await file.arrayBuffer()));
    expect(Math.abs(ms - 2000)).toBeLessThanOrEqual(20);
    expect(Math.abs(stored.durationMs - 2000)).toBeLessThanOrEqual(20);
    // The tone went in far quieter than the common loudness and comes out at it.
    expect(Math.abs(lufs - -16)).toBeLessThanOrEqual(1.5);
  });
}

test('every file that cannot become a sound is refused in the drop zone with its text', async ({
  page,
}) => {
  // Five files are read one after the other, one of them ten minutes long.
  test.setTimeout(90_000);
  const owner = await login(service, service.owner.username, service.owner.password);
  await boardInFirstChannel(owner.token, 'Proef');
  await openSignedIn(page, service, owner.token);
  const dialog = await openAdd(page);
  const input = dialog.getByTestId('sound-file');
  const alert = dialog.getByRole('alert');
  const cases: Array<{
    file: Parameters<typeof input.setInputFiles>[0];
    title: string;
    body: string;
  }> = [
    {
      file: { name: 'groot.mp3', mimeType: 'audio/mpeg', buffer: Buffer.alloc(25 * 1048576 + 1) },
      title: 'Dit bestand is 25 MB',
      body: 'Een geluid maak je uit een bestand van hooguit 25 MB. Knip het eerst korter, of bewaar alleen het geluid.',
    },
    {
      file: { name: 'notities.txt', mimeType: 'text/plain', buffer: Buffer.from('geen geluid') },
      title: 'Dat is geen audio of video',
      body: 'Kies een mp3, m4a of wav, of een video met geluid erin.',
    },
    {
      file: join(dir, 'lang.wav'),
      title: 'Dit bestand duurt 10:01',
      body: 'Jabberden knipt uit bestanden van hooguit 10 minuten. Knip er eerst grofweg het stuk uit dat je wilt.',
    },
    {
      file: join(dir, 'stil.mp4'),
      title: 'Er zit geen geluid in dit bestand',
      body: 'Kies een bestand waar wel iets in te horen is.',
    },
    {
      file: {
        name: 'kapot.mp3',
        mimeType: 'audio/mpeg',
        buffer: Buffer.from('ID3 maar verder niets'.repeat(50)),
      },
      title: 'Jabberden haalt hier geen geluid uit',
      body: 'Er zit geen geluid in, of het is een soort bestand dat Jabberden niet kan lezen. Probeer een mp3, m4a of wav, of een gewone mp4-video.',
    },
  ];
  for (const c of cases) {
    await input.setInputFiles(c.file);
    await expect(alert).toContainText(c.title, { timeout: 15_000 });
    await expect(alert).toContainText(c.body);
    await expect(alert.getByRole('button', { name: 'Kies een ander bestand' })).toBeVisible();
  }
  // Nothing can be added from a refused file.
  await expect(dialog.getByRole('button', { name: 'Toevoegen' })).toHaveAttribute(
    'aria-disabled',
    'true',
  );
});

test('a long source starts zoomed in on its first piece, zooms out, and takes a piece drawn anew', async ({
  page,
}) => {
  test.setTimeout(60_000);
  const owner = await login(service, service.owner.username, service.owner.password);
  await boardInFirstChannel(owner.token, 'Proef');
  await openSignedIn(page, service, owner.token);
  const dialog = await openAdd(page);
  await dialog.getByTestId('sound-file').setInputFiles(join(dir, 'twee-minuten.wav'));
  await expect(dialog.getByText('twee-minuten.wav · 2:00')).toBeVisible({ timeout: 15_000 });
  // Longer than 30 s: the first ten seconds are chosen.
  await expect(field(page, 'Begin')).toHaveValue('0:00,0');
  await expect(field(page, 'Einde')).toHaveValue('0:10,0');
  const zoom = dialog.getByRole('slider', { name: 'Inzoomen op de golfvorm' });
  // 100 × ln(120 / 60) / ln(120 / 4)
  await expect(zoom).toHaveValue('20');
  const drawnWidth = () =>
    page.evaluate(() => {
      const host = document.querySelector('.waveform-view')?.firstElementChild;
      return host?.shadowRoot?.querySelector('.wrapper')?.getBoundingClientRect().width ?? 0;
    });
  const viewWidth = (await dialog.locator('.waveform-view').boundingBox())!.width;
  // 60 s of 120 fill the view.
  await expect.poll(drawnWidth).toBeGreaterThan(viewWidth * 1.9);
  await zoom.fill('0');
  await expect.poll(drawnWidth).toBeLessThan(viewWidth * 1.05);

  // A piece drawn anew over the waveform, from about 60 s to about 75 s, replaces the old one.
  const box = (await dialog.locator('.waveform-view').boundingBox())!;
  const at = (seconds: number) => box.x + (box.width * seconds) / 120;
  const y = box.y + box.height / 2;
  await page.mouse.move(at(60), y);
  await page.mouse.down();
  await page.mouse.move(at(68), y, { steps: 4 });
  await page.mouse.move(at(75), y, { steps: 4 });
  await page.mouse.up();
  await expect(field(page, 'Begin')).toHaveValue(/^1:0[0-2],/);
  await expect(field(page, 'Einde')).toHaveValue(/^1:1[4-6],/);

  // Escape while typing in a time field drops the text and keeps the dialog open.
  const before = await field(page, 'Begin').inputValue();
  await field(page, 'Begin').fill('0:07');
  await field(page, 'Begin').press('Escape');
  await expect(field(page, 'Begin')).toHaveValue(before);
  await expect(dialog.getByRole('heading', { name: 'Geluid toevoegen' })).toBeVisible();
  // Escape outside the fields goes back to the board.
  await dialog.getByRole('slider', { name: 'Volume van dit geluid' }).focus();
  await page.keyboard.press('Escape');
  await expect(dialog.getByRole('heading', { name: 'Proef' })).toBeVisible();
});

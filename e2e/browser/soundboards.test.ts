import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call } from './kit.ts';
import {
  AUDIO_MS,
  expectHeard,
  expectSilent,
  joinRoom,
  levelDb,
  SILENT_DB,
  stripButton,
  voiceMember,
  type VoiceMember,
} from './voiceKit.ts';

// A sound played from a pad, measured where it is heard: on the soundboard bus of
// each member's audio engine. Two members share a voice room, a third is outside it.

let service: ServiceInstance;

test.beforeEach(async () => {
  service = await startService({ seedDemo: true, rateLimits: false });
});
test.afterEach(async () => {
  await service?.stop();
});

const SOUND = 'Toon';
const TONE_MS = 4000;

/** A tone of `TONE_MS`, made with ffmpeg. */
function tone(): Buffer {
  const file = join(mkdtempSync(join(tmpdir(), 'jabberden-sound-')), 'toon.wav');
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=440:duration=${TONE_MS / 1000}`,
    '-ar',
    '48000',
    '-ac',
    '1',
    file,
  ]);
  return readFileSync(file);
}

/** A board of the channel with one sound, made through the service's routes. */
async function boardWithTone(token: string, channel: string) {
  const { json } = await call(service, 'GET', '/api/channels', token);
  const channelId = (json.channels as Array<{ id: string; name: string }>).find(
    (c) => c.name === channel,
  )!.id;
  const board = await call(service, 'POST', '/api/soundboards', token, {
    channelId,
    name: 'Proef',
  });
  expect(board.status).toBe(200);
  const form = new FormData();
  form.set('name', SOUND);
  form.set('startMs', '0');
  form.set('endMs', String(TONE_MS));
  form.set('volume', '1');
  form.set('file', new Blob([new Uint8Array(tone())], { type: 'audio/wav' }), 'toon.wav');
  const res = await fetch(`${service.url}/api/soundboards/${board.json.id}/sounds`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  expect(res.status, await res.clone().text()).toBe(200);
}

/** The pads of the test's board. */
const section = (page: Page) => page.getByRole('group', { name: 'Geluiden op Proef' });
const playPad = (page: Page) =>
  section(page).getByRole('button', { name: `${SOUND} afspelen voor iedereen` });
const previewPad = (page: Page) =>
  section(page).getByRole('button', { name: `${SOUND} voorbeluisteren, alleen jij hoort het` });

const soundboard = { bus: 'soundboard' } as const;

/** Nothing on the member's soundboard bus over a window that covers a play. */
async function hearsNothing(m: VoiceMember) {
  expect(await levelDb(m.page, soundboard, 2000)).toBeLessThan(SILENT_DB);
}

test('a pad plays for the room, not outside it nor for the deafened; outside it is a preview', async ({
  browser,
}) => {
  test.setTimeout(120_000);
  const anna = await voiceMember(browser, service, 'anna');
  await boardWithTone(anna.token, 'algemeen');
  const bram = await voiceMember(browser, service, 'bram');
  const chris = await voiceMember(browser, service, 'chris');
  await joinRoom(anna.page, 'algemeen');
  await joinRoom(bram.page, 'algemeen');
  // Chris looks at the channel without being in its room.
  await expect(stripButton(chris.page, 'Meedoen')).toBeVisible();

  // Chris's click is a preview: he hears it, the room does not, and the service is
  // not asked.
  const plays: string[] = [];
  chris.page.on('request', (r) => {
    if (/\/api\/sounds\/[^/]+\/play$/.test(new URL(r.url()).pathname)) plays.push(r.url());
  });
  await expect(
    chris.page.getByText('Alleen jij hoort de geluiden. Doe mee om ze samen te horen.'),
  ).toBeVisible();
  await previewPad(chris.page).click();
  await expectHeard(chris.page, soundboard);
  await hearsNothing(anna);
  await hearsNothing(bram);
  await expectSilent(chris.page, soundboard);
  expect(plays).toEqual([]);

  // Anna's click plays at both members of the room, and not at Chris.
  await playPad(anna.page).click();
  await expectHeard(bram.page, soundboard);
  await expectHeard(anna.page, soundboard);
  await hearsNothing(chris);
  for (const m of [anna, bram]) await expectSilent(m.page, soundboard);

  // Deafened, Bram sees the play but hears nothing of it.
  await stripButton(bram.page, 'Geluid uit').click();
  await expect(stripButton(bram.page, 'Geluid aan')).toHaveAttribute('aria-pressed', 'true');
  await expect(
    bram.page.getByText('Je staat op doof. De anderen horen je geluiden wel, jij niet.'),
  ).toBeVisible({ timeout: AUDIO_MS });
  await playPad(anna.page).click();
  await expectHeard(anna.page, soundboard);
  await expect(
    section(bram.page).getByRole('button', { name: new RegExp(`net gespeeld door ${anna.name}`) }),
  ).toBeVisible({ timeout: AUDIO_MS });
  await hearsNothing(bram);

  for (const m of [anna, bram, chris]) await m.context.close();
});

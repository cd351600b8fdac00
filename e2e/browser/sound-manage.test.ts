// Managing soundboards in the browser against a development service: the owner makes
// a board, adds sounds, renames, reorders and deletes them; a member who made none of
// it sees no controls for it, and the service refuses them with its text.
import { expect, test, type Page } from '@playwright/test';
import { startService, type ServiceInstance } from '../fixtures/service.ts';
import { call, freshMember, login, openSignedIn, type Json } from './kit.ts';

let service: ServiceInstance;

// Each test starts on an empty service.
test.beforeEach(async () => {
  service = await startService({ rateLimits: false });
});
test.afterEach(async () => {
  await service?.stop();
});

/** A WAV file of a tone, `seconds` long, 8 kHz mono. */
function toneWav(seconds: number): Buffer {
  const rate = 8000;
  const frames = Math.round(seconds * rate);
  const data = Buffer.alloc(frames * 2);
  for (let i = 0; i < frames; i++)
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 8000), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

async function uploadSound(token: string, boardId: string, name: string, seconds = 1) {
  const form = new FormData();
  form.append('name', name);
  form.append('startMs', '0');
  form.append('endMs', String(seconds * 1000));
  form.append('file', new Blob([toneWav(seconds)], { type: 'audio/wav' }), `${name}.wav`);
  const res = await fetch(`${service.url}/api/soundboards/${boardId}/sounds`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  expect(res.status).toBe(200);
  return (await res.json()) as Json;
}

async function firstChannel(token: string): Promise<string> {
  const { json } = await call(service, 'GET', '/api/channels', token);
  const channels = (json.channels ?? json) as Array<{ id: string; name: string }>;
  return channels.find((c) => c.name === 'algemeen')!.id;
}

async function boardsOf(token: string, channelId: string) {
  const { json } = await call(service, 'GET', `/api/soundboards?channelId=${channelId}`, token);
  return json.soundboards as Array<{ id: string; name: string; sounds: Array<{ name: string }> }>;
}

const section = (page: Page) => page.locator('.sounds');
const manageDialog = (page: Page) => page.getByRole('dialog', { name: 'Borden en geluiden' });

async function openManage(page: Page) {
  await section(page).getByRole('button', { name: 'Borden en geluiden beheren' }).click();
  const dialog = manageDialog(page);
  await expect(dialog).toBeVisible();
  return dialog;
}

test('the owner makes a board, adds, renames, reorders and deletes sounds and boards', async ({
  page,
}) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const channelId = await firstChannel(owner.token);
  await openSignedIn(page, service, owner.token);

  // A board from the section's empty state.
  await section(page).getByRole('button', { name: 'Bord maken' }).click();
  const form = page.getByRole('dialog', { name: 'Nieuw bord' });
  await form.getByRole('button', { name: 'Maken' }).click();
  await expect(form.getByText('Geef het bord een naam.')).toBeVisible();
  await form.getByRole('button', { name: 'Emoji kiezen' }).click();
  await form
    .getByRole('dialog', { name: 'Kies een emoji' })
    .getByRole('button', { name: '🔥' })
    .click();
  await form.getByRole('textbox', { name: 'Naam' }).fill('Klassiekers');
  await form.getByRole('button', { name: 'Maken' }).click();
  await expect(form).toBeHidden();
  await expect(page.getByText('Bord ‘Klassiekers’ gemaakt')).toBeVisible();
  await expect(
    section(page).getByText('‘Klassiekers’ is nog stil.', { exact: false }),
  ).toBeVisible();

  const [board] = await boardsOf(owner.token, channelId);
  expect(board).toMatchObject({ name: 'Klassiekers', emoji: '🔥' });
  await uploadSound(owner.token, board!.id, 'toeter');
  await uploadSound(owner.token, board!.id, 'bel');

  // A second board, made in the dialog, for every channel.
  const dialog = await openManage(page);
  await expect(dialog.getByRole('button', { name: 'toeter voorbeluisteren' })).toBeVisible();
  await dialog.getByRole('button', { name: 'Nieuw bord' }).click();
  const second = page.getByRole('dialog', { name: 'Nieuw bord' });
  await second.getByRole('textbox', { name: 'Naam' }).fill('Overal');
  await second.getByRole('radio', { name: 'Alle kanalen' }).check();
  await second.getByRole('button', { name: 'Maken' }).click();
  await expect(second).toBeHidden();
  await expect(dialog.getByRole('heading', { name: 'Overal' })).toBeVisible();
  await expect(dialog.getByText('Nog leeg · in elk kanaal')).toBeVisible();
  // Alone in its group, it cannot move.
  await expect(dialog.getByRole('button', { name: 'Bord omhoog' })).toHaveAttribute(
    'aria-disabled',
    'true',
  );
  await expect(dialog.getByRole('button', { name: 'Bord omlaag' })).toHaveAttribute(
    'aria-disabled',
    'true',
  );

  // A third board in the channel, then moved above the first.
  await dialog.getByRole('button', { name: 'Nieuw bord' }).click();
  const third = page.getByRole('dialog', { name: 'Nieuw bord' });
  await third.getByRole('textbox', { name: 'Naam' }).fill('Derde');
  await third.getByRole('button', { name: 'Maken' }).click();
  await expect(third).toBeHidden();
  await expect(dialog.getByRole('heading', { name: 'Derde' })).toBeVisible();
  await dialog.getByRole('button', { name: 'Bord omhoog' }).click();
  await expect
    .poll(async () => (await boardsOf(owner.token, channelId)).map((b) => b.name))
    .toEqual(['Derde', 'Klassiekers', 'Overal']);
  const list = dialog.getByRole('navigation', { name: 'Borden' });
  await expect(list.locator('.manage-board-name')).toHaveText(['Derde', 'Klassiekers', 'Overal']);
  await expect(dialog.getByRole('button', { name: 'Bord omhoog' })).toHaveAttribute(
    'aria-disabled',
    'true',
  );

  // Rename a sound, change its volume and move it to the other channel board.
  await list.getByRole('button', { name: /Klassiekers/ }).click();
  await dialog.getByRole('button', { name: 'toeter aanpassen' }).click();
  await expect(dialog.getByRole('heading', { name: /Geluid aanpassen/ })).toBeVisible();
  await dialog.getByRole('textbox', { name: 'Naam' }).fill('hoorn');
  await dialog.getByRole('slider', { name: 'Volume van dit geluid' }).fill('150');
  await dialog.getByRole('combobox', { name: 'Bord' }).selectOption({ label: 'Derde' });
  await dialog.getByRole('button', { name: 'Opslaan' }).click();
  await expect(page.getByText('‘hoorn’ staat nu op ‘Derde’')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'bel aanpassen' })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'hoorn aanpassen' })).toBeHidden();
  await expect
    .poll(async () =>
      (await boardsOf(owner.token, channelId)).map((b) => b.sounds.map((s) => s.name)),
    )
    .toEqual([['hoorn'], ['bel'], []]);
  await list.getByRole('button', { name: /Derde/ }).click();
  await expect(dialog.locator('.manage-sound')).toContainText(['hoorn']);
  await expect(dialog.locator('.manage-sound')).toContainText(['150 %']);

  // Delete a sound, with the confirmation.
  await dialog.getByRole('button', { name: 'hoorn weggooien' }).click();
  const confirm = page.getByRole('dialog', { name: '‘hoorn’ weggooien?' });
  await expect(confirm).toContainText('Het geluid verdwijnt van het bord, voor iedereen.');
  await confirm.getByRole('button', { name: 'Weggooien' }).click();
  await expect(confirm).toBeHidden();
  await expect(dialog.getByText('Dit bord is nog stil')).toBeVisible();

  // Delete a board with one sound.
  await list.getByRole('button', { name: /Klassiekers/ }).click();
  await dialog.getByRole('button', { name: 'Bord weggooien' }).click();
  const boardConfirm = page.getByRole('dialog', { name: '‘Klassiekers’ weggooien?' });
  await expect(boardConfirm).toContainText('1 geluid gaat mee, voor iedereen.');
  await boardConfirm.getByRole('button', { name: 'Weggooien' }).click();
  await expect(page.getByText('Bord ‘Klassiekers’ weggegooid')).toBeVisible();
  await expect(list.locator('.manage-board-name')).toHaveText(['Derde', 'Overal']);

  // A change made elsewhere reaches the open dialog.
  const derde = (await boardsOf(owner.token, channelId)).find((b) => b.name === 'Derde')!;
  const renamed = await call(service, 'PATCH', `/api/soundboards/${derde.id}`, owner.token, {
    name: 'Elders hernoemd',
  });
  expect(renamed.status).toBe(200);
  await expect(list.locator('.manage-board-name')).toHaveText(['Elders hernoemd', 'Overal']);

  // Escape closes the dialog from the board view.
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
});

test("a member without the right sees no controls for another's board and sound, and the service refuses them", async ({
  browser,
}) => {
  const owner = await login(service, service.owner.username, service.owner.password);
  const channelId = await firstChannel(owner.token);
  const { json: board } = await call(service, 'POST', '/api/soundboards', owner.token, {
    channelId,
    name: 'Van de baas',
    emoji: null,
  });
  const made = await uploadSound(owner.token, board.id, 'gong');

  const member = await freshMember(service, 'Lid');
  const context = await browser.newContext();
  const page = await context.newPage();
  await openSignedIn(page, service, member.token);
  const dialog = await openManage(page);
  await dialog
    .getByRole('navigation', { name: 'Borden' })
    .getByRole('button', { name: /Van de baas/ })
    .click();
  await expect(dialog.getByRole('button', { name: 'gong voorbeluisteren' })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'gong aanpassen' })).toHaveCount(0);
  await expect(dialog.getByRole('button', { name: 'gong weggooien' })).toHaveCount(0);
  for (const name of ['Bord omhoog', 'Bord omlaag', 'Bord aanpassen', 'Bord weggooien'])
    await expect(dialog.getByRole('button', { name })).toHaveCount(0);
  // Adding stays open to everybody.
  await expect(dialog.getByRole('button', { name: 'Geluid toevoegen' }).first()).toBeVisible();
  await page.keyboard.press('Escape');

  // The pad's menu has no changes for it either.
  await section(page).getByRole('button', { name: 'gong: meer' }).click();
  await expect(page.getByRole('menuitem', { name: 'Voorbeluisteren' })).toBeVisible();
  await expect(page.getByRole('menuitem', { name: 'Aanpassen' })).toHaveCount(0);

  const refusedSound = await call(service, 'PATCH', `/api/sounds/${made.id}`, member.token, {
    name: 'van mij',
  });
  expect([refusedSound.status, refusedSound.json.error.message]).toEqual([
    403,
    'Alleen wie het geluid toevoegde en de beheerders mogen het aanpassen.',
  ]);
  const refusedBoard = await call(service, 'DELETE', `/api/soundboards/${board.id}`, member.token);
  expect([refusedBoard.status, refusedBoard.json.error.message]).toEqual([
    403,
    'Alleen wie het bord maakte en de beheerders mogen het aanpassen.',
  ]);
  await context.close();
});

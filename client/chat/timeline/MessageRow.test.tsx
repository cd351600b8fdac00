import * as Tooltip from '@radix-ui/react-tooltip';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { limits, type Message } from '@jabberden/contract';
import { attachment, message, youtubeItem } from '@jabberden/contract/testing';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/index.ts';
import type { PendingSend } from '../history/index.ts';
import { ReactionCallsContext, type ReactionCalls } from '../reactions/index.ts';
import { composerRequests } from '../seams.ts';
import { MessageRow, type RowContext } from './MessageRow.tsx';
import { buildRows } from './rows.ts';
import { clearToasts, fakeDeps, rowContext, SERVER, signIn, toastTitles, withDeps } from './testing.tsx';
import type { TimelineDeps } from './deps.ts';

let users: ReturnType<typeof signIn>;
beforeEach(() => {
  users = signIn('member');
  clearToasts();
});

function show(m: Message, deps: TimelineDeps = fakeDeps(), ctx: Partial<RowContext> = {}, pending: PendingSend[] = []) {
  const rows = buildRows({ messages: pending.length ? [] : [m], pending, meId: 'me', unreadPoint: null, atStart: false });
  const view = render(<MessageRow row={rows[0]!} ctx={rowContext(users, ctx)} />, { wrapper: withDeps(deps) });
  return { deps, view };
}

const send = (over: Partial<PendingSend> = {}): PendingSend => ({
  nonce: 'n1',
  channelId: 'c1',
  content: 'onderweg',
  replyTo: null,
  uploads: [],
  status: 'sending',
  error: null,
  offline: false,
  createdAt: Date.now(),
  stored: null,
  ...over,
});

describe('a pending send', () => {
  it('says it is on its way and offers no actions', () => {
    show(message(), fakeDeps(), {}, [send()]);
    expect(screen.getByText('Wordt verstuurd…')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Antwoorden' })).toBeNull();
  });

  it('offers retry and discard after a failure, for its own nonce', () => {
    const deps = fakeDeps();
    show(message(), deps, {}, [send({ status: 'failed', error: 'Geen verbinding.' })]);
    expect(screen.getByText('Niet verstuurd. Geen verbinding.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Weggooien' }));
    expect(deps.retrySend).toHaveBeenCalledWith('n1');
    expect(deps.discardSend).toHaveBeenCalledWith('n1');
  });
});

describe('deleting', () => {
  it.each([
    ['an own message', 'me', 'member', 'Het verdwijnt voor iedereen, met de bijlagen. Terughalen kan niet.'],
    ["somebody else's, as admin", 'u2', 'admin', 'Het bericht van Bas verdwijnt voor iedereen, met de bijlagen. Terughalen kan niet.'],
  ] as const)('asks first for %s', (_, author, role, text) => {
    signIn(role);
    show(message('m1', 'c1', author));
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    const dialog = screen.getByRole('dialog', { name: 'Bericht verwijderen?' });
    expect(within(dialog).getByText(text)).toBeTruthy();
  });

  it('is not offered to a member for somebody else’s message', () => {
    show(message('m1', 'c1', 'u2'));
    expect(screen.queryByRole('button', { name: 'Verwijderen' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Bewerken' })).toBeNull();
  });

  it('keeps the dialog open with the error when the service refuses', async () => {
    const deps = fakeDeps({ deleteMessage: vi.fn(() => Promise.reject(new ApiError('forbidden', 'Dat mag jij niet.', 403))) });
    show(message('m1', 'c1', 'me'), deps);
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(screen.getByText('Dat mag jij niet.')).toBeTruthy());
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(deps.applyDeleted).not.toHaveBeenCalled();
  });

  it('applies the deletion at once and hands the focus to the composer', async () => {
    const focus = vi.fn();
    const off = composerRequests.focus.on(focus);
    const deps = fakeDeps();
    show(message('m1', 'c1', 'me'), deps);
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(deps.deleteMessage).toHaveBeenCalledWith('m1');
    expect(deps.applyDeleted).toHaveBeenCalledWith('c1', 'm1');
    expect(focus).toHaveBeenCalledWith('c1');
    off();
  });
});

describe('the other actions', () => {
  it('answers with an excerpt and focuses the composer; edits with the content', () => {
    const reply = vi.fn();
    const edit = vi.fn();
    const offs = [composerRequests.reply.on(reply), composerRequests.edit.on(edit)];
    show(message('m1', 'c1', 'me', { content: '**vet** woord' }));
    fireEvent.click(screen.getByRole('button', { name: 'Antwoorden' }));
    fireEvent.click(screen.getByRole('button', { name: 'Bewerken' }));
    expect(reply).toHaveBeenCalledWith('c1', { id: 'm1', authorId: 'me', excerpt: 'vet woord', deleted: false });
    expect(edit).toHaveBeenCalledWith('c1', 'm1', '**vet** woord');
    offs.forEach((off) => off());
  });

  it.each([
    ['copies and says so', () => Promise.resolve(), 'Gekopieerd'],
    ['says when copying failed', () => Promise.reject(new Error('nee')), 'Kopiëren lukte niet.'],
  ])('"Tekst kopiëren" %s', async (_, write, title) => {
    const deps = fakeDeps({ writeClipboard: vi.fn(write) });
    const { view } = show(message('m1', 'c1', 'u2', { content: 'kopieer mij' }), deps);
    fireEvent.contextMenu(view.container.querySelector('.tl-message')!);
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Tekst kopiëren' }));
    await waitFor(() => expect(toastTitles()).toEqual([title]));
    expect(deps.writeClipboard).toHaveBeenCalledWith('kopieer mij');
  });
});

describe('what a row shows', () => {
  it('a deleted message only as deleted, without actions', () => {
    show(message('m1', 'c1', 'me', { deleted: true, content: '' }));
    expect(screen.getByText('Dit bericht is verwijderd.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Antwoorden' })).toBeNull();
  });

  it('an edit, with its date in the tooltip', () => {
    const { view } = show(message('m1', 'c1', 'u2', { editedAt: new Date(2026, 0, 5, 7, 3).getTime() }));
    expect(view.container.querySelector('.tl-edited')?.getAttribute('title')).toBe('Bewerkt 5 januari 2026 om 07:03');
  });

  it('a former member by that name, and a mention of the member tinted', () => {
    const { view } = show(message('m1', 'c1', 'gone', { mentions: ['me'] }));
    expect(screen.getByText('Voormalig lid')).toBeTruthy();
    expect(view.container.querySelector('.tl-message')?.classList.contains('tl-mention')).toBe(true);
  });

  it('a reply line that jumps to the answered message', () => {
    const onJump = vi.fn();
    show(message('m2', 'c1', 'u2', { replyTo: { id: 'm1', authorId: 'me', excerpt: '', deleted: false } }), fakeDeps(), { onJump });
    fireEvent.click(screen.getByRole('button', { name: 'Naar het bericht van Ik' }));
    expect(onJump).toHaveBeenCalledWith('m1');
    expect(screen.getByText('een bijlage')).toBeTruthy();
  });

  it.each([
    ['a join', { system: { type: 'member.joined' as const, userId: 'u2' } }, 'Bas is erbij gekomen.', ['Bas']],
    [
      'a stage start',
      { system: { type: 'stage.started' as const, userId: 'u2', media: youtubeItem({ title: 'Clip' }) } },
      'Bas zette Clip op het podium.',
      ['Bas', 'Clip'],
    ],
    ['an unknown entry', { content: '' }, 'Er gebeurde iets in dit kanaal.', []],
  ])('a system entry for %s', (_, over, text, emphasised) => {
    const { view } = show(message('m1', 'c1', null, { kind: 'system', ...over }));
    const line = view.container.querySelector('.tl-system-text')!;
    expect(line.textContent).toBe(text);
    expect([...line.querySelectorAll('strong')].map((s) => s.textContent)).toEqual(emphasised);
  });
});

describe('attachments', () => {
  it.each([
    ['/files/f1', `${SERVER}/files/f1`],
    ['https://cdn.example.nl/f1.png', 'https://cdn.example.nl/f1.png'],
    ['javascript:alert(1)', 'about:blank'],
    ['//elders.example/f1.png', 'about:blank'],
  ])('load %s from %s', (url, src) => {
    const { view } = show(message('m1', 'c1', 'u2', { attachments: [attachment('f1', { url })] }));
    expect(view.container.querySelector('.tl-image img')?.getAttribute('src')).toBe(src);
  });

  it('reserve the fitted size of an image before it loads, and say when it breaks', () => {
    const { view } = show(message('m1', 'c1', 'u2', { attachments: [attachment('f1', { width: 1600, height: 800 })] }));
    const tile = view.container.querySelector<HTMLElement>('.tl-image')!;
    expect([tile.style.width, tile.style.height]).toEqual(['400px', '200px']);
    fireEvent.error(tile.querySelector('img')!);
    expect(within(tile).getByText('Laadt niet')).toBeTruthy();
  });

  it('download files through the system browser, and say when that fails', async () => {
    const deps = fakeDeps({ openWebAddress: vi.fn(() => Promise.reject(new Error('nee'))) });
    show(message('m1', 'c1', 'u2', { attachments: [attachment('f2', { kind: 'file', name: 'notulen.pdf', url: '/files/f2' })] }), deps);
    fireEvent.click(screen.getByRole('button', { name: 'notulen.pdf downloaden' }));
    expect(deps.openWebAddress).toHaveBeenCalledWith(`${SERVER}/files/f2`);
    await waitFor(() => expect(toastTitles('error')).toEqual(['Downloaden lukte niet. Probeer het nog eens.']));
  });

  it('open in the viewer, which steps through the images with keys and buttons', () => {
    const images = [attachment('a', { name: 'a.png' }), attachment('b', { name: 'b.png' }), attachment('c', { name: 'c.png' })];
    show(message('m1', 'c1', 'u2', { attachments: images }));
    fireEvent.click(screen.getByRole('button', { name: 'b.png' }));
    const viewer = screen.getByRole('dialog');
    expect(within(viewer).getByRole('heading').textContent).toContain('2 van 3');
    fireEvent.keyDown(viewer, { key: 'ArrowRight' });
    expect(within(viewer).getByRole('heading').textContent).toMatch(/^c\.png.* · 3 van 3$/);
    fireEvent.click(within(viewer).getByRole('button', { name: 'Volgende' }));
    expect(within(viewer).getByRole('heading').textContent).toContain('1 van 3');
    fireEvent.error(within(viewer).getByRole('img'));
    expect(within(viewer).getByText('Deze afbeelding laadt niet. Misschien is hij verwijderd.')).toBeTruthy();
  });
});

describe('link cards', () => {
  const withCard = (over: Partial<Message> = {}) =>
    message('m1', 'c1', 'u2', { content: 'https://youtu.be/dQw4w9WgXcQ?t=42', embeds: [youtubeItem({ title: 'Clip' })], ...over });

  it('wait for the link with a skeleton', () => {
    show(message('m1', 'c1', 'u2', { embedsPending: true }));
    expect(screen.getByRole('status', { name: 'Link wordt opgezocht' })).toBeTruthy();
  });

  it.each([
    ['Speel nu af', { type: 'play', media: { source: 'youtube', sourceId: 'dQw4w9WgXcQ', startMs: 42_000 }, clearQueue: false }, 'Op het podium: Clip'],
    ['Achteraan', { type: 'add', items: [{ source: 'youtube', sourceId: 'dQw4w9WgXcQ', startMs: 42_000 }], mode: 'last' }, 'Achteraan in de wachtrij: Clip'],
  ])('"%s" sends the stage command and applies its answer', async (button, command, title) => {
    const deps = fakeDeps();
    show(withCard(), deps);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(toastTitles('success')).toEqual([title]));
    expect(deps.stageCommand).toHaveBeenCalledWith('c1', command);
    expect(deps.acceptStage).toHaveBeenCalledTimes(1);
  });

  it('says why the stage refused, and holds both buttons while busy', async () => {
    let refuse!: (e: unknown) => void;
    const deps = fakeDeps({ stageCommand: vi.fn(() => new Promise<never>((_, reject) => (refuse = reject))) });
    show(withCard(), deps);
    fireEvent.click(screen.getByRole('button', { name: 'Speel nu af' }));
    fireEvent.click(screen.getByRole('button', { name: 'Achteraan' }));
    expect(deps.stageCommand).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Achteraan' }).getAttribute('aria-disabled')).toBe('true');
    await act(async () => refuse(new ApiError('rate_limited', 'Even rustig aan.', 429)));
    expect(toastTitles('error')).toEqual(['Even rustig aan.']);
    expect(deps.acceptStage).not.toHaveBeenCalled();
  });

  it('show NSFW media blurred and untitled media as such, and give media without a request no buttons', () => {
    const { view } = show(withCard({ embeds: [youtubeItem({ title: '', nsfw: true, sourceId: 'kort' })] }));
    expect(screen.getByText('NSFW')).toBeTruthy();
    expect(view.container.querySelector('.tl-card-nsfw img')).toBeTruthy();
    expect(screen.getByText('Zonder titel')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Speel nu af' })).toBeNull();
  });
});

describe('reactions', () => {
  const r = (emoji: string, userIds: string[]) => ({ emoji, count: userIds.length, userIds });
  const full = Array.from({ length: limits.reactionsPerMessage }, (_, i) => r(String.fromCodePoint(0x1f600 + i), ['u2']));

  function showReacting(m: Message) {
    const calls: ReactionCalls = { add: vi.fn(() => Promise.resolve()), remove: vi.fn(() => Promise.resolve()) };
    const rows = buildRows({ messages: [m], pending: [], meId: 'me', unreadPoint: null, atStart: false });
    const Deps = withDeps(fakeDeps());
    const view = render(
      <Tooltip.Provider>
        <ReactionCallsContext.Provider value={calls}>
          <Deps>
            <MessageRow row={rows[0]!} ctx={rowContext(users)} />
          </Deps>
        </ReactionCallsContext.Provider>
      </Tooltip.Provider>,
    );
    return { calls, view };
  }

  it('offers "Reageren" while the toolbar stays up for the picker, and reacts with the pick', () => {
    const { calls, view } = showReacting(message('m1', 'c1', 'u2', { reactions: [r('👍', ['u2'])] }));
    fireEvent.click(screen.getByRole('button', { name: 'Reageren' }));
    expect(view.container.querySelector('.tl-message')!.classList.contains('tl-picking')).toBe(true);
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Kies een reactie' })).getByText('😮'));
    expect(calls.add).toHaveBeenCalledWith('m1', '😮');
    expect(view.container.querySelector('.tl-picking')).toBeNull();
  });

  it('shows the chips under the message, and with 20 distinct ones neither "Reageren" nor "Reactie toevoegen"', () => {
    const { calls } = showReacting(message('m1', 'c1', 'u2', { reactions: full }));
    expect(screen.queryByRole('button', { name: 'Reageren' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Reactie toevoegen' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /^😀 1/ }));
    expect(calls.add).toHaveBeenCalledWith('m1', '😀');
  });

  it('offers no reactions on a deleted message', () => {
    showReacting(message('m1', 'c1', 'u2', { deleted: true, content: '', reactions: [r('👍', ['u2'])] }));
    expect(screen.queryByRole('button', { name: 'Reageren' })).toBeNull();
    expect(screen.queryByRole('button', { name: /^👍/ })).toBeNull();
  });
});

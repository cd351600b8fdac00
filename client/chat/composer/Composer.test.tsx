import * as Tooltip from '@radix-ui/react-tooltip';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { limits, type Attachment, type Message } from '@jabberden/contract';
import { attachment, me, message, user } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import { usersStore } from '../../core/stores/users.ts';
import { composerRequests } from '../seams.ts';
import { ChatDropZone } from './ChatDropZone.tsx';
import { Composer, inputHeight } from './Composer.tsx';
import { ComposerDepsContext, type ComposerDeps } from './deps.ts';
import { createDrafts } from './drafts.ts';
import { createUploadQueue } from './uploads.ts';

// The catalogue's stand-in: one button per emoji it offers.
vi.mock('../emoji/load.ts', () => ({
  loadPicker: () =>
    Promise.resolve((container: HTMLElement, { onSelect }: { onSelect(text: string): void }) => {
      const b = document.createElement('button');
      b.textContent = 'kies 🐶';
      b.onclick = () => onSelect('🐶');
      container.appendChild(b);
      return () => container.replaceChildren();
    }),
}));

// The composer against its own drafts and a hand-run upload service; the page's
// sending, cache and toasts are stand-ins the tests look at.

let finishUpload: ((a: Attachment) => void)[] = [];
let failUpload: ((e: unknown) => void)[] = [];
let held: Message[] = [];

function makeDeps() {
  finishUpload = [];
  failUpload = [];
  const queue = createUploadQueue({
    upload: () =>
      new Promise((resolve, reject) => {
        finishUpload.push(resolve);
        failUpload.push(reject);
      }),
    errorText: (e) => (e instanceof Error ? e.message : 'fout'),
  });
  const deps = {
    drafts: createDrafts({ upload: (f) => queue.add(f) }),
    send: vi.fn(),
    held: () => held,
    saveEdit: vi.fn<ComposerDeps['saveEdit']>(),
    applyEdit: vi.fn(),
    typing: { keystroke: vi.fn(), sent: vi.fn() },
    toastError: vi.fn(),
    sent: vi.fn(),
    install: () => {},
  } satisfies ComposerDeps;
  return deps;
}

let deps: ReturnType<typeof makeDeps>;

function show(ui = <Composer channelId="c1" channelName="algemeen" />) {
  return render(
    <Tooltip.Provider>
      <ComposerDepsContext.Provider value={deps}>{ui}</ComposerDepsContext.Provider>
    </Tooltip.Provider>,
  );
}

const input = () => screen.getByRole('textbox') as HTMLTextAreaElement;
const type = (text: string) => {
  fireEvent.change(input(), { target: { value: text, selectionStart: text.length } });
  input().setSelectionRange(text.length, text.length);
  fireEvent.select(input());
};
const press = (key: string, extra: Partial<KeyboardEventInit> = {}) =>
  fireEvent.keyDown(input(), { key, ...extra });
const sendButton = () => screen.getByRole('button', { name: /Versturen|Bewaren/ });
const file = (name: string, size = 3, mime = 'text/plain') => {
  const f = new File(['abc'], name, { type: mime });
  Object.defineProperty(f, 'size', { value: size });
  return f;
};

beforeEach(() => {
  deps = makeDeps();
  held = [];
  usersStore.setState({
    users: {
      u1: user('u1', { username: 'ik', displayName: 'Ikke' }),
      u2: user('u2', { username: 'anneke', displayName: 'Anneke de Vries' }),
      u3: user('u3', { username: 'andre', displayName: 'André' }),
      u4: user('u4', { username: 'bram', displayName: 'Bram Anders' }),
      u5: user('u5', { username: 'anouk', displayName: 'Anouk', disabled: true }),
    },
    presence: {},
  });
  sessionStore.setState({ auth: { phase: 'signedIn', token: 't', me: me('u1') } });
});
afterEach(() => {
  usersStore.setState({ users: {}, presence: {} });
  sessionStore.setState({ auth: { phase: 'signedOut', notice: null } });
});

describe('the input', () => {
  it('is labelled for its channel and reports keystrokes of non-blank text', () => {
    show();
    expect(input().getAttribute('aria-label')).toBe('Bericht aan #algemeen');
    expect(input().getAttribute('placeholder')).toBe('Schrijf een bericht…');
    type('   ');
    expect(deps.typing.keystroke).not.toHaveBeenCalled();
    type('hoi');
    expect(deps.typing.keystroke).toHaveBeenCalledWith('c1');
  });

  it('grows with its content plus 2 px, up to 40 % of the window', () => {
    expect(inputHeight(40, 1000)).toBe(42);
    expect(inputHeight(600, 1000)).toBe(400);
  });
});

describe('keys', () => {
  it('Enter sends the trimmed text, empties the input and tells the timeline and the typing throttle', () => {
    show();
    type('  hallo daar ');
    press('Enter');
    expect(deps.send).toHaveBeenCalledWith({
      channelId: 'c1',
      content: 'hallo daar',
      replyTo: null,
      uploads: [],
    });
    expect(input().value).toBe('');
    expect(deps.typing.sent).toHaveBeenCalledWith('c1');
    expect(deps.sent).toHaveBeenCalledWith('c1');
  });

  it('Shift+Enter and Enter during composition do not send', () => {
    show();
    type('hallo');
    press('Enter', { shiftKey: true });
    press('Enter', { isComposing: true });
    press('Enter', { keyCode: 229 });
    expect(deps.send).not.toHaveBeenCalled();
  });

  it('a blank text without files cannot be sent; blank text with a file can, with empty content', () => {
    show();
    type('  ');
    press('Enter');
    expect(deps.send).not.toHaveBeenCalled();
    expect(sendButton().getAttribute('aria-disabled')).toBe('true');
    act(() => deps.drafts.attach('c1', [file('a.txt')]));
    expect(sendButton().hasAttribute('aria-disabled')).toBe(false);
    press('Enter');
    expect(deps.send).toHaveBeenCalledWith(
      expect.objectContaining({
        content: '',
        uploads: [expect.objectContaining({ file: expect.any(File) })],
      }),
    );
  });

  it('sends exactly the limit; one more disables sending and says how many too many', () => {
    show();
    type('a'.repeat(limits.messageMax));
    expect(screen.getByText('0')).toBeTruthy();
    type('a'.repeat(limits.messageMax + 1));
    expect(screen.getByText('1 tekens te veel')).toBeTruthy();
    expect(sendButton().getAttribute('aria-disabled')).toBe('true');
    press('Enter');
    expect(deps.send).not.toHaveBeenCalled();
    type('a'.repeat(limits.messageMax));
    press('Enter');
    expect(deps.send).toHaveBeenCalledTimes(1);
  });

  it('shows the characters left only when fewer than 500 remain', () => {
    show();
    type('a'.repeat(limits.messageMax - 500));
    expect(screen.queryByText(/Nog \d+ tekens/)).toBeNull();
    type('a'.repeat(limits.messageMax - 499));
    expect(screen.getByText('Nog 499 tekens').parentElement!.textContent).toBe('499Nog 499 tekens');
  });
});

describe('replies', () => {
  it("shows the reply strip from the timeline's request, sends the reply along, Escape drops it", () => {
    show();
    const replyTo = { id: 'm1', authorId: 'u2', excerpt: 'Wie gaat er mee?', deleted: false };
    act(() => composerRequests.reply.emit('c1', replyTo));
    expect(screen.getByText(/Antwoord aan Anneke de Vries/).textContent).toBe(
      'Antwoord aan Anneke de Vries · Wie gaat er mee?',
    );
    expect(document.activeElement).toBe(input());
    press('Escape');
    expect(screen.queryByText(/Antwoord aan/)).toBeNull();

    act(() => composerRequests.reply.emit('c1', replyTo));
    type('ik!');
    press('Enter');
    expect(deps.send).toHaveBeenCalledWith(expect.objectContaining({ replyTo }));
    expect(screen.queryByText(/Antwoord aan/)).toBeNull();
  });

  it('ignores requests for another channel, and "Antwoord annuleren" drops the reply', () => {
    show();
    const replyTo = { id: 'm1', authorId: 'u2', excerpt: 'x', deleted: false };
    act(() => composerRequests.reply.emit('c2', replyTo));
    expect(screen.queryByText(/Antwoord aan/)).toBeNull();
    act(() => composerRequests.reply.emit('c1', replyTo));
    fireEvent.click(screen.getByRole('button', { name: 'Antwoord annuleren' }));
    expect(screen.queryByText(/Antwoord aan/)).toBeNull();
  });
});

describe('editing', () => {
  const mine = message('m2', 'c1', 'u1', { content: 'mijn bericht' });

  beforeEach(() => {
    held = [message('m1', 'c1', 'u1', { content: 'ouder' }), mine, message('m3', 'c1', 'u2')];
  });

  it("arrow up in an empty composer edits the member's newest message; Escape restores the draft", () => {
    show();
    press('ArrowUp');
    expect(input().value).toBe('mijn bericht');
    expect(input().getAttribute('aria-label')).toBe('Bericht bewerken');
    expect(screen.getByText(/Je bewerkt een bericht\./).textContent).toBe(
      'Je bewerkt een bericht. Enter bewaart, Esc laat het zo.',
    );
    expect(screen.getByRole('button', { name: 'Bewaren' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Bestanden toevoegen' })).toBeNull();
    press('Escape');
    expect(input().value).toBe('');
    expect(screen.queryByText(/Je bewerkt/)).toBeNull();
  });

  it('arrow up does nothing with text or files in the composer', () => {
    show();
    type('iets');
    press('ArrowUp');
    expect(input().value).toBe('iets');
    type('');
    act(() => deps.drafts.attach('c1', [file('a.txt')]));
    press('ArrowUp');
    expect(input().value).toBe('');
  });

  it('saving without a change ends the edit without a request', () => {
    show();
    act(() => composerRequests.edit.emit('c1', 'm2', 'mijn bericht'));
    type('  mijn bericht ');
    press('Enter');
    expect(deps.saveEdit).not.toHaveBeenCalled();
    expect(screen.queryByText(/Je bewerkt/)).toBeNull();
  });

  it('saves a change, puts the answer in the cache and gives the draft back', async () => {
    show();
    type('half af');
    act(() => composerRequests.edit.emit('c1', 'm2', 'mijn bericht'));
    expect(input().value).toBe('mijn bericht');
    const answer = { ...mine, content: 'beter bericht', editedAt: 1 };
    deps.saveEdit.mockResolvedValue(answer);
    type('beter bericht ');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Bewaren' }));
    });
    expect(deps.saveEdit).toHaveBeenCalledWith('m2', 'beter bericht');
    expect(deps.applyEdit).toHaveBeenCalledWith(answer);
    expect(input().value).toBe('half af');
    expect(deps.typing.keystroke).toHaveBeenCalledTimes(1); // the draft, not the edit
  });

  it('shows a failed save in a toast and stays in the edit', async () => {
    show();
    act(() => composerRequests.edit.emit('c1', 'm2', 'mijn bericht'));
    const failure = new Error('Mag niet.');
    deps.saveEdit.mockRejectedValue(failure);
    type('anders');
    await act(async () => press('Enter'));
    expect(deps.toastError).toHaveBeenCalledWith(failure);
    expect(input().value).toBe('anders');
    expect(screen.getByText(/Je bewerkt/)).toBeTruthy();
  });

  it('shows the button busy while saving and refuses a second save', async () => {
    show();
    act(() => composerRequests.edit.emit('c1', 'm2', 'mijn bericht'));
    let finish!: (m: Message) => void;
    deps.saveEdit.mockReturnValue(new Promise((r) => (finish = r)));
    type('anders');
    press('Enter');
    const button = screen.getByRole('button', { name: 'Bewaren' });
    expect(button.getAttribute('aria-busy')).toBe('true');
    press('Enter');
    expect(deps.saveEdit).toHaveBeenCalledTimes(1);
    await act(async () => finish({ ...mine, content: 'anders' }));
    expect(screen.queryByText(/Je bewerkt/)).toBeNull();
  });

  it('"Bewerken stoppen" ends the edit', () => {
    show();
    act(() => composerRequests.edit.emit('c1', 'm2', 'mijn bericht'));
    fireEvent.click(screen.getByRole('button', { name: 'Bewerken stoppen' }));
    expect(input().value).toBe('');
  });
});

describe('mentions', () => {
  const list = () => screen.queryByRole('listbox', { name: 'Leden' });
  const rows = () => within(list()!).getAllByRole('option');

  it('offers members for "@an" at the start, usernames first, leaving out disabled ones', () => {
    show();
    type('@an');
    expect(rows().map((r) => r.textContent)).toEqual([
      'AAndré@andre',
      'AVAnneke de Vries@anneke',
      'BABram Anders@bram',
    ]);
  });

  it('offers nothing directly after a letter', () => {
    show();
    type('mail@an');
    expect(list()).toBeNull();
  });

  it('arrows move the highlight with wrapping; Enter inserts it with a space', () => {
    show();
    type('hoi @an');
    press('ArrowUp'); // none → the last
    expect(rows()[2]!.getAttribute('aria-selected')).toBe('true');
    press('ArrowDown'); // wraps to the first
    press('ArrowDown');
    expect(rows()[1]!.getAttribute('aria-selected')).toBe('true');
    expect(input().getAttribute('aria-activedescendant')).toBe(rows()[1]!.id);
    press('Enter');
    expect(input().value).toBe('hoi @anneke ');
    expect(input().selectionStart).toBe('hoi @anneke '.length);
    expect(list()).toBeNull();
    expect(deps.send).not.toHaveBeenCalled();
  });

  it('Tab inserts the first when nothing is highlighted', () => {
    show();
    type('@an');
    press('Tab');
    expect(input().value).toBe('@andre ');
  });

  it('Escape closes the list for this mention only', () => {
    show();
    type('@an');
    press('Escape');
    expect(list()).toBeNull();
    type('@ann');
    expect(list()).toBeNull();
    type('@ann en @b');
    expect(rows()).toHaveLength(1);
  });

  it('hovering highlights a row and pressing it inserts it', () => {
    show();
    type('@an');
    fireEvent.mouseEnter(rows()[2]!);
    expect(rows()[2]!.getAttribute('aria-selected')).toBe('true');
    fireEvent.click(rows()[2]!);
    expect(input().value).toBe('@bram ');
  });
});

describe('files', () => {
  it('shows chips with status, progress and a remove button; removing drops the file', async () => {
    show();
    act(() => deps.drafts.attach('c1', [file('foto.png', 2048, 'image/png'), file('b.txt', 3)]));
    const chips = screen.getAllByRole('listitem');
    expect(chips[0]!.textContent).toBe('foto.png2 kB · bezig');
    expect(within(chips[0]!).getByRole('progressbar').getAttribute('aria-valuenow')).toBe('0');
    await act(async () => finishUpload[0]!(attachment('f1')));
    expect(chips[0]!.textContent).toBe('foto.png2 kB');
    expect(chips[0]!.textContent).not.toContain('bezig');
    await act(async () => failUpload[1]!(new Error('Te groot voor de server.')));
    expect(chips[1]!.textContent).toContain('Mislukt');
    expect(chips[1]!.getAttribute('title')).toBe('Te groot voor de server.');
    fireEvent.click(screen.getByRole('button', { name: 'b.txt weghalen' }));
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
  });

  it('pastes files as attachments without inserting text, but not during an edit', () => {
    show();
    const pasted = file('plak.txt');
    fireEvent.paste(input(), { clipboardData: { files: [pasted] } });
    expect(deps.drafts.draftOf('c1').uploads.map((u) => u.file)).toEqual([pasted]);
    held = [message('m1', 'c1', 'u1')];
    act(() => deps.drafts.take('c1'));
    press('ArrowUp');
    fireEvent.paste(input(), { clipboardData: { files: [pasted] } });
    expect(deps.drafts.draftOf('c1').uploads).toEqual([]);
  });

  it('attaches from the picker and shows the notice until closed', () => {
    show();
    const picker = document.querySelector('input[type=file]') as HTMLInputElement;
    expect(picker.multiple).toBe(true);
    const big = file('film.mp4', limits.uploadMaxBytes + 1, 'video/mp4');
    fireEvent.change(picker, { target: { files: [big, file('a.txt')] } });
    expect(screen.getByRole('status').textContent).toMatch(
      /^„film\.mp4” is te groot \(95 MB\)\. Het maximum is 95 MB\.$/,
    );
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Melding sluiten' }));
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('the drop zone', () => {
  const drag = (
    type: 'dragEnter' | 'dragLeave' | 'dragOver' | 'drop',
    target: Element,
    files: File[] = [],
  ) => fireEvent[type](target, { dataTransfer: { types: ['Files'], files, dropEffect: 'none' } });

  it('shows the overlay while files are over it, through nested enters and leaves, and attaches a drop', () => {
    show(
      <ChatDropZone channelId="c1" channelName="algemeen">
        <div data-testid="inner">
          <span data-testid="child">tekst</span>
        </div>
        <Composer channelId="c1" channelName="algemeen" />
      </ChatDropZone>,
    );
    const inner = screen.getByTestId('inner');
    const child = screen.getByTestId('child');
    drag('dragEnter', inner);
    drag('dragEnter', child);
    drag('dragLeave', inner);
    expect(screen.getByText('Laat maar vallen')).toBeTruthy();
    expect(
      screen.getByText('Tot 10 bestanden van elk hooguit 95 MB, voor #algemeen.'),
    ).toBeTruthy();
    drag('dragLeave', child);
    expect(screen.queryByText('Laat maar vallen')).toBeNull();

    drag('dragEnter', child);
    drag('drop', child, [file('a.txt'), file('b.txt')]);
    expect(screen.queryByText('Laat maar vallen')).toBeNull();
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
  });

  it('ignores a drag without files', () => {
    show(
      <ChatDropZone channelId="c1" channelName="algemeen">
        <div data-testid="inner" />
      </ChatDropZone>,
    );
    fireEvent.dragEnter(screen.getByTestId('inner'), { dataTransfer: { types: ['text/plain'] } });
    expect(screen.queryByText('Laat maar vallen')).toBeNull();
  });
});

describe('focus requests', () => {
  it('focuses the input for its own channel only', () => {
    show();
    act(() => composerRequests.focus.emit('c2'));
    expect(document.activeElement).not.toBe(input());
    act(() => composerRequests.focus.emit('c1'));
    expect(document.activeElement).toBe(input());
  });
});

describe('switching channels', () => {
  it("keeps each channel's draft and opens no mention list for the text it finds", () => {
    const view = show();
    type('@an');
    expect(screen.getByRole('listbox', { name: 'Leden' })).toBeTruthy();
    view.rerender(
      <Tooltip.Provider>
        <ComposerDepsContext.Provider value={deps}>
          <Composer channelId="c2" channelName="bios" />
        </ComposerDepsContext.Provider>
      </Tooltip.Provider>,
    );
    expect(input().value).toBe('');
    expect(input().getAttribute('aria-label')).toBe('Bericht aan #bios');
    expect(screen.queryByRole('listbox')).toBeNull();
    type('elders');
    view.rerender(
      <Tooltip.Provider>
        <ComposerDepsContext.Provider value={deps}>
          <Composer channelId="c1" channelName="algemeen" />
        </ComposerDepsContext.Provider>
      </Tooltip.Provider>,
    );
    expect(input().value).toBe('@an');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(deps.drafts.draftOf('c2').text).toBe('elders');
  });
});

describe('the emoji button', () => {
  it('puts the pick in place of the selection, the caret after it, and focus back in the composer', async () => {
    show();
    type('hallo daar');
    input().setSelectionRange(0, 5);
    fireEvent.click(screen.getByRole('button', { name: 'Emoji invoegen' }));
    const popup = screen.getByRole('dialog', { name: 'Kies een emoji' });
    // The composer's picker opens on the whole catalogue, not on the quick row.
    expect(within(popup).queryByRole('group', { name: 'Snelle reacties' })).toBeNull();
    fireEvent.click(await within(popup).findByRole('button', { name: 'kies 🐶' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(input().value).toBe('🐶 daar');
    expect(document.activeElement).toBe(input());
    expect(input().selectionStart).toBe(2);
    expect(input().selectionEnd).toBe(2);
  });
});

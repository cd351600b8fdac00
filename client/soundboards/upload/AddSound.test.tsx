import { limits } from '@jabberden/contract';
import { me } from '@jabberden/contract/testing';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useRef } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { configureApi } from '../../core/api/client.ts';
import { sessionStore } from '../../core/session/index.ts';
import { toastStore } from '../../core/ui/toast/toasts.ts';
import { testBoard, testEnv } from '../manage/testing.tsx';
import { AddSound } from './AddSound.tsx';
import type { Selection } from './rules.ts';
import type { Decoded, ProbeResult, ReadDeps } from './source.ts';

// The add view with a reading that stands in for the platform's, a waveform that
// reports what a drag would, and an upload through a fake request object.

vi.mock('./Waveform.tsx', () => ({
  Waveform: (p: { file: string; selection: Selection; onCommit: (s: Selection) => void }) => (
    <div role="img" aria-label={`Golfvorm van ${p.file}`}>
      <button type="button" onClick={() => p.onCommit({ startMs: 1000, endMs: 3000 })}>
        teken 1 tot 3
      </button>
    </div>
  ),
}));

function decoded(seconds: number, rate = 16000, value = 0.5): Decoded {
  const data = new Float32Array(Math.round(seconds * rate)).fill(value);
  return {
    sampleRate: rate,
    length: data.length,
    duration: seconds,
    numberOfChannels: 1,
    getChannelData: () => data,
  };
}

/** Reads every file as `seconds` long (from its name: "12s.mp3"), `value` loud. */
const reading = (
  opts: { probe?: ProbeResult; value?: number; fail?: boolean } = {},
): ReadDeps<File> => ({
  probe: async () => opts.probe ?? {},
  decode: async (file, rate) => {
    if (opts.fail) throw new Error('EncodingError');
    return decoded(Number(/(\d+)s/.exec(file.name)?.[1] ?? 5), rate, opts.value ?? 0.5);
  },
});

const audioFile = (name: string, type = 'audio/mpeg') => new File(['RIFF'], name, { type });

class FakeXhr {
  static last: FakeXhr | null = null;
  upload: { onprogress: ((e: Partial<ProgressEvent>) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  ontimeout: (() => void) | null = null;
  withCredentials = false;
  status = 0;
  responseText = '';
  url = '';
  body: FormData | null = null;
  aborted = false;
  constructor() {
    FakeXhr.last = this;
  }
  open(_method: string, url: string) {
    this.url = url;
  }
  setRequestHeader() {}
  send(body: FormData) {
    this.body = body;
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }
  progress(loaded: number, total: number) {
    this.upload.onprogress?.({ loaded, total, lengthComputable: true });
  }
  respond(status: number, body: unknown) {
    this.status = status;
    this.responseText = JSON.stringify(body);
    this.onload?.();
  }
}

function show(
  options: {
    file?: File | null;
    read?: ReadDeps<File>;
    boards?: ReturnType<typeof testBoard>[];
    deafened?: boolean;
  } = {},
) {
  const t = testEnv({ deafened: options.deafened ?? false });
  const onAdded = vi.fn();
  const onCancel = vi.fn();
  const leaveOut: { current: (() => void) | null } = { current: null };
  const boards = options.boards ?? [testBoard('a', [], { name: 'Proef' })];
  function View() {
    const leave = useRef<(() => void) | null>(null);
    leaveOut.current = () => leave.current?.();
    return (
      <AddSound
        boards={boards}
        boardId={boards[0]!.id}
        file={options.file ?? null}
        channelId="c1"
        leave={leave}
        onAdded={onAdded}
        onCancel={onCancel}
        reading={options.read ?? reading()}
      />
    );
  }
  const view = render(<View />, { wrapper: t.wrapper });
  const pick = (file: File) =>
    fireEvent.change(screen.getByTestId('sound-file'), { target: { files: [file] } });
  return { ...t, ...view, onAdded, onCancel, leave: leaveOut, pick };
}

const begin = () => screen.getByRole('spinbutton', { name: 'Begin' }) as HTMLInputElement;
const einde = () => screen.getByRole('spinbutton', { name: 'Einde' }) as HTMLInputElement;
const nameField = () => screen.getByRole('textbox', { name: 'Naam' }) as HTMLInputElement;

beforeEach(() => {
  sessionStore.setState({ auth: { phase: 'signedIn', token: 'tok', me: me('u1') } });
  toastStore.setState({ toasts: [] });
  FakeXhr.last = null;
  configureApi(
    { baseUrl: () => 'https://chat.example.nl', token: () => 'tok' },
    {
      XMLHttpRequest: FakeXhr as unknown as typeof XMLHttpRequest,
      fetch: (async () => new Response('{"soundboards":[]}')) as typeof fetch,
    },
  );
});

describe('reading a file', () => {
  it.each([
    { file: '12s.mp3', end: '0:12,0', length: '12,0 s' },
    { file: '45s.mp3', end: '0:10,0', length: '10,0 s' },
  ])('a source of $file starts with 0 to $end chosen', async ({ file, end, length }) => {
    show({ file: audioFile(file) });
    await screen.findByRole('img', { name: `Golfvorm van ${file}` });
    expect(begin().value).toBe('0:00,0');
    expect(einde().value).toBe(end);
    expect(document.querySelector('.add-length')?.textContent).toBe(
      `${length}\u00a0van hooguit 30 s`,
    );
  });

  it('names the sound after the file until the member types a name of their own', async () => {
    const t = show({ file: audioFile('mijn_geluid--final-5s.mp3') });
    await waitFor(() => expect(nameField().value).toBe('mijn geluid final 5s'));
    t.pick(audioFile('tweede-5s.wav'));
    await waitFor(() => expect(nameField().value).toBe('tweede 5s'));
    fireEvent.change(nameField(), { target: { value: 'eigen naam' } });
    t.pick(audioFile('derde-5s.wav'));
    await screen.findByText(/derde-5s\.wav · 0:05/);
    expect(nameField().value).toBe('eigen naam');
  });

  it('shows a problem with its title, body and a way to pick another file', async () => {
    show({ file: audioFile('kapot.mp3'), read: reading({ fail: true }) });
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Jabberden haalt hier geen geluid uit');
    expect(alert.textContent).toContain('Probeer een mp3, m4a of wav, of een gewone mp4-video.');
    expect(screen.getByRole('button', { name: 'Kies een ander bestand' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Toevoegen' }).getAttribute('aria-disabled')).toBe(
      'true',
    );
  });

  it.each([
    {
      what: 'a silent file',
      read: reading({ value: 0.0005 }),
      deafened: true,
      notice: 'In dit bestand is niets te horen. Weet je zeker dat het het goede is?',
    },
    {
      what: 'a member on deaf',
      read: reading({ probe: { durationMs: 600_000 } }),
      deafened: true,
      notice: 'Je staat op doof, dus het stuk afspelen laat niets horen.',
    },
    {
      what: 'a duller preview',
      read: reading({ probe: { durationMs: 600_000 } }),
      deafened: false,
      notice:
        'Dit voorbeeld klinkt wat doffer dan het geluid straks: de server knipt uit het origineel.',
    },
  ])('shows one notice for $what', async ({ read, deafened, notice }) => {
    show({ file: audioFile('5s.mp3'), read, deafened });
    expect((await screen.findByRole('status')).textContent).toBe(notice);
  });

  it('shows no notice for a loud file at full quality', async () => {
    show({ file: audioFile('5s.mp3'), read: reading({ probe: { durationMs: 5000 } }) });
    await screen.findByRole('img', { name: /Golfvorm/ });
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('choosing the piece', () => {
  const ready = async () => {
    const t = show({ file: audioFile('40s.mp3') });
    await screen.findByRole('img', { name: /Golfvorm/ });
    return t;
  };
  const type = (input: HTMLInputElement, text: string, key = 'Enter') => {
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: text } });
    fireEvent.keyDown(input, { key });
  };

  it('takes typed times by the selection rules, and drops what is not a time', async () => {
    await ready();
    type(begin(), '0:01,5');
    expect(begin().value).toBe('0:01,5');
    type(begin(), '1:75');
    expect(begin().value).toBe('0:01,5');
    type(einde(), '75');
    // At most 30 s after the start.
    expect(einde().value).toBe('0:31,5');
    type(einde(), '1,55');
    expect(einde().value).toBe('0:01,6');
  });

  it('drops typed text on Escape and moves an edge with the arrow keys', async () => {
    await ready();
    type(begin(), '0:05', 'Escape');
    expect(begin().value).toBe('0:00,0');
    fireEvent.keyDown(einde(), { key: 'ArrowDown' });
    expect(einde().value).toBe('0:09,9');
    fireEvent.keyDown(einde(), { key: 'ArrowUp', shiftKey: true });
    expect(einde().value).toBe('0:10,9');
  });

  it('loops the piece, restarts the loop on a new selection, and stops it when the view goes', async () => {
    const t = await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Stuk afspelen' }));
    expect(screen.getByRole('button', { name: 'Stoppen' })).toBeTruthy();
    const first = t.audio.ctx.sources.at(-1)!;
    expect([first.loop, first.loopStart, first.loopEnd]).toEqual([true, 0, 10]);
    fireEvent.click(screen.getByRole('button', { name: 'teken 1 tot 3' }));
    const second = t.audio.ctx.sources.at(-1)!;
    expect(second).not.toBe(first);
    expect([second.loopStart, second.loopEnd]).toEqual([1, 3]);
    expect(begin().value).toBe('0:01,0');
    act(() => t.leave.current?.());
    expect(second.stoppedAt).not.toBeNull();
  });
});

describe('adding', () => {
  const ready = async (boards?: ReturnType<typeof testBoard>[]) => {
    const t = show({ file: audioFile('toeter-5s.mp3'), ...(boards ? { boards } : {}) });
    await screen.findByRole('img', { name: /Golfvorm/ });
    return t;
  };

  it('asks for a name and sends nothing without one', async () => {
    await ready();
    fireEvent.change(nameField(), { target: { value: '  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Toevoegen' }));
    expect(
      screen.getByText('Geef het geluid een naam zodat iedereen het terugvindt.'),
    ).toBeTruthy();
    expect(FakeXhr.last).toBeNull();
  });

  it('uploads the unchanged file with the piece, shows the progress and goes to the board', async () => {
    const t = await ready();
    fireEvent.click(screen.getByRole('button', { name: 'teken 1 tot 3' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Volume van dit geluid' }), {
      target: { value: '80' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Toevoegen' }));
    const xhr = FakeXhr.last!;
    expect(xhr.url).toBe('https://chat.example.nl/api/soundboards/a/sounds');
    const body = Object.fromEntries(
      [...xhr.body!.entries()].map(([k, v]) => [k, typeof v === 'string' ? v : (v as File).name]),
    );
    expect(body).toEqual({
      name: 'toeter 5s',
      startMs: '1000',
      endMs: '3000',
      volume: '0.8',
      file: 'toeter-5s.mp3',
    });

    act(() => xhr.progress(50, 200));
    expect(screen.getByText('Uploaden… 25 %')).toBeTruthy();
    expect(
      (screen.getByRole('progressbar', { name: 'Uploaden' }) as HTMLProgressElement).value,
    ).toBe(0.25);
    act(() => xhr.progress(200, 200));
    expect(screen.getByText('De server knipt en egaliseert het…')).toBeTruthy();

    await act(async () => xhr.respond(200, testBoard('x', ['toeter 5s'], { id: 'a' }).sounds[0]));
    await waitFor(() => expect(t.onAdded).toHaveBeenCalledWith('x'));
    expect(toastStore.getState().toasts.map((x) => x.title)).toContain(
      '‘toeter 5s’ staat op ‘Proef’',
    );
  });

  it('cancels the upload without a message, and keeps the view for another try', async () => {
    const t = await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Toevoegen' }));
    const xhr = FakeXhr.last!;
    fireEvent.click(screen.getByRole('button', { name: 'Afbreken' }));
    expect(xhr.aborted).toBe(true);
    await screen.findByRole('button', { name: 'Toevoegen' });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(t.onAdded).not.toHaveBeenCalled();
    expect(nameField().value).toBe('toeter 5s');
  });

  it("shows the service's refusal and keeps everything", async () => {
    await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Toevoegen' }));
    await act(async () =>
      FakeXhr.last!.respond(415, {
        error: { code: 'unsupported_media', message: 'Jabberden haalt hier geen geluid uit.' },
      }),
    );
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Jabberden haalt hier geen geluid uit.',
    );
    expect(screen.getByRole('button', { name: 'Toevoegen' })).toBeTruthy();
  });

  it('cannot add to a full board', async () => {
    await ready([
      testBoard(
        'a',
        Array.from({ length: limits.soundsPerBoard }, (_, i) => `s${i}`),
        { name: 'Vol' },
      ),
    ]);
    expect(screen.getByText('Dit bord is vol: er passen 100 geluiden op.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Toevoegen' }).getAttribute('aria-disabled')).toBe(
      'true',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Toevoegen' }));
    expect(FakeXhr.last).toBeNull();
  });
});

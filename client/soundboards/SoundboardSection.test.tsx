import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { Soundboard, VoiceParticipant } from '@jabberden/contract';
import { channel, me, sound, user } from '@jabberden/contract/testing';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AudioPort } from '../core/audio.ts';
import { configureApi } from '../core/api/client.ts';
import { sessionStore } from '../core/session/index.ts';
import {
  channelsStore,
  connectionStore,
  usersStore,
  voiceRoomsStore,
} from '../core/stores/index.ts';
import { uiStore } from '../core/stores/ui.ts';
import { activeBoards } from './boards.ts';
import { SoundCache } from './cache.ts';
import { SoundboardEnvContext, type SoundboardEnv } from './env.ts';
import { SoundPlayer, type SoundPlayed } from './player.ts';
import { SoundboardSection } from './SoundboardSection.tsx';
import { FakeAudio } from './testing.ts';

// The section against a fake service behind the page's API client, the core
// stores, and a player on a recorded audio graph.

const entry = (userId: string, deafened = false): VoiceParticipant => ({
  userId,
  muted: false,
  deafened,
  joinedAt: 0,
});

const board = (id: string, names: string[], over: Partial<Soundboard> = {}): Soundboard => ({
  id,
  channelId: 'c1',
  name: `Bord ${id}`,
  emoji: null,
  position: 0,
  createdBy: null,
  createdAt: 0,
  sounds: names.map((name, i) =>
    sound(`${id}${i}`, { soundboardId: id, name, emoji: null, url: `/f/${id}${i}.ogg` }),
  ),
  ...over,
});

type Reply = { status: number; body: unknown };
interface Service {
  boards: () => Reply | Promise<Reply>;
  play: (soundId: string, body: unknown) => Reply;
  plays: { soundId: string; body: unknown }[];
  lists: string[];
}

function fakeService(boards: Soundboard[] | (() => Reply | Promise<Reply>)): Service {
  const service: Service = {
    boards:
      typeof boards === 'function'
        ? boards
        : () => ({ status: 200, body: { soundboards: boards } }),
    play: () => ({ status: 200, body: { ok: true } }),
    plays: [],
    lists: [],
  };
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    const u = new URL(url);
    let reply: Reply;
    if (u.pathname === '/api/soundboards') {
      service.lists.push(u.searchParams.get('channelId') ?? '');
      reply = await service.boards();
    } else {
      const id = /^\/api\/sounds\/([^/]+)\/play$/.exec(u.pathname)?.[1];
      if (!id) throw new Error(`unexpected ${u.pathname}`);
      const body = JSON.parse(String(init?.body));
      service.plays.push({ soundId: id, body });
      reply = service.play(id, body);
    }
    return new Response(JSON.stringify(reply.body), { status: reply.status });
  });
  configureApi(
    { baseUrl: () => 'https://chat.example.nl', token: () => 'tok' },
    { fetch: fetch as typeof globalThis.fetch },
  );
  return service;
}

function setup(
  options: { deafenedEngine?: boolean; held?: string | null; failLoads?: boolean } = {},
) {
  const audio = new FakeAudio();
  let clock = 100_000;
  const handlers: ((e: SoundPlayed) => void)[] = [];
  const loads: string[] = [];
  const cache = new SoundCache({
    now: () => clock,
    load: async (url: string) => {
      loads.push(url);
      if (options.failLoads) throw new Error('sound 500');
      return { length: 48_000, numberOfChannels: 1, duration: 1 };
    },
  });
  const player = new SoundPlayer({
    audio: () => audio,
    cache,
    serverNow: () => Date.now(),
    now: () => clock,
    subscribe: (h) => {
      handlers.push(h);
      return () => {};
    },
    sleep: () => Promise.resolve(),
    log: () => {},
  });
  player.start(() => false);
  let busVolume = 1;
  const engine = {
    context: () => audio.ctx,
    bus: () => audio.busNode,
    resume: () => audio.resume(),
    running: () => audio.running(),
    setBusVolume: vi.fn((_: 'soundboard', v: number) => void (busVolume = v)),
    busVolume: () => busVolume,
    isDeafened: () => options.deafenedEngine ?? false,
  };
  const port: AudioPort = {
    engine,
    connection: () => ({ phase: 'idle' }),
    heldChannel: () => options.held ?? null,
    subscribe: () => () => {},
  };
  const env: SoundboardEnv = {
    player,
    audio: () => port,
    saveVolume: vi.fn(),
    openChannel: vi.fn(),
    now: () => clock,
    management: null,
  };
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <SoundboardEnvContext.Provider value={env}>{children}</SoundboardEnvContext.Provider>
    </QueryClientProvider>
  );
  const show = (channelId: string | null = 'c1') =>
    render(<SoundboardSection channelId={channelId} />, { wrapper });
  return {
    env,
    engine,
    player,
    loads,
    audio,
    show,
    tick: (ms: number) => (clock += ms),
    deliver: (e: SoundPlayed) => act(() => handlers.forEach((h) => h(e))),
  };
}

const inRoom = (channelId: string, deafened = false) =>
  voiceRoomsStore.setState({ rooms: { [channelId]: [entry('u1', deafened), entry('u2')] } });

beforeEach(() => {
  sessionStore.setState({ auth: { phase: 'signedIn', token: 'tok', me: me('u1') } });
  connectionStore.setState({ status: { state: 'ready' } });
  channelsStore.setState({
    channels: { c1: channel('c1', { name: 'algemeen' }), c2: channel('c2', { name: 'muziek' }) },
  });
  usersStore.setState({
    users: { u1: user('u1', { displayName: 'Ik' }), u2: user('u2', { displayName: 'Bas' }) },
  });
  voiceRoomsStore.setState({ rooms: {} });
  activeBoards.setState({ byChannel: {} });
  uiStore.setState({ roomLayout: 'current', soundboardCollapsed: false });
});
afterEach(() => {
  vi.useRealTimers();
});

const playedBy = (userId: string): SoundPlayed => ({
  type: 'sound.played',
  channelId: 'c1',
  soundId: 'a0',
  userId,
  name: 'toeter',
  emoji: null,
  url: '/f/a0.ogg',
  volume: 1,
  durationMs: 1000,
  at: Date.now(),
});

const pads = () => screen.getByRole('group', { name: /^Geluiden op / });

describe('the section’s states', () => {
  it('shows placeholder tiles while loading, then the pads of the first board', async () => {
    let answer!: (r: Reply) => void;
    fakeService(() => new Promise<Reply>((r) => (answer = r)));
    setup().show();
    expect(await screen.findByRole('status', { name: 'Soundboard laden' })).toBeTruthy();
    await act(async () => answer({ status: 200, body: { soundboards: [board('a', ['toeter'])] } }));
    expect(await screen.findByRole('group', { name: 'Geluiden op Bord a' })).toBeTruthy();
  });

  it('tells a failed load with the error’s message and tries again', async () => {
    let fail = true;
    const service = fakeService(() =>
      fail
        ? { status: 403, body: { error: { code: 'forbidden', message: 'Dat mag je niet.' } } }
        : { status: 200, body: { soundboards: [board('a', ['toeter'])] } },
    );
    setup().show();
    expect(await screen.findByText('De soundboards laden niet. Dat mag je niet.')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    expect(await screen.findByRole('group', { name: 'Geluiden op Bord a' })).toBeTruthy();
    expect(service.lists).toEqual(['c1', 'c1']);
  });

  it('names the channel when there are no boards', async () => {
    fakeService([]);
    setup().show();
    expect(await screen.findByText('Nog geen geluiden in #algemeen.')).toBeTruthy();
  });

  it('tells an empty board', async () => {
    fakeService([board('a', [])]);
    setup().show();
    expect(
      await screen.findByText(
        '‘Bord a’ is nog stil. Sleep een audio- of videobestand hierheen, of kies er een.',
      ),
    ).toBeTruthy();
  });

  it('labels a board of every channel and offers the board choice with more than one board', async () => {
    fakeService([board('a', ['toeter'], { channelId: null, emoji: '🎉' }), board('b', ['knal'])]);
    setup().show();
    expect(
      await screen.findByRole('group', { name: 'Geluiden op Bord a, in elk kanaal' }),
    ).toBeTruthy();
    const choice = screen.getByRole('combobox', { name: 'Bord' });
    expect(
      within(choice)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['🎉 Bord a · alle kanalen', 'Bord b']);
    fireEvent.change(choice, { target: { value: 'b' } });
    expect(await screen.findByRole('group', { name: 'Geluiden op Bord b' })).toBeTruthy();
    expect(activeBoards.getState().byChannel.c1).toBe('b');
  });

  it('serves the channel whose voice room the member holds', async () => {
    const service = fakeService([board('a', ['toeter'])]);
    setup({ held: 'c2' }).show('c1');
    await screen.findByRole('group', { name: 'Geluiden op Bord a' });
    expect(service.lists).toEqual(['c2']);
  });

  it('decodes the active board ahead, and the next one when the choice changes', async () => {
    fakeService([board('a', ['een', 'twee']), board('b', ['drie'])]);
    const t = setup();
    t.show();
    await waitFor(() => expect(t.loads).toEqual(['/f/a0.ogg', '/f/a1.ogg']));
    fireEvent.change(screen.getByRole('combobox', { name: 'Bord' }), { target: { value: 'b' } });
    await waitFor(() => expect(t.loads).toEqual(['/f/a0.ogg', '/f/a1.ogg', '/f/b0.ogg']));
  });

  it('shows nothing for a channel the store does not know', () => {
    fakeService([]);
    const { container } = setup().show('c9');
    expect(container.textContent).toBe('');
  });

  it('collapses and expands with the header toggle', async () => {
    fakeService([board('a', ['toeter'])]);
    setup().show();
    await screen.findByRole('group', { name: 'Geluiden op Bord a' });
    fireEvent.click(screen.getByRole('button', { name: 'Soundboard' }));
    expect(screen.queryByRole('group', { name: 'Geluiden op Bord a' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Soundboard' }));
    expect(screen.getByRole('group', { name: 'Geluiden op Bord a' })).toBeTruthy();
  });
});

describe('the listening line', () => {
  it.each([
    [
      'offline',
      () =>
        connectionStore.setState({ status: { state: 'waiting', retryAt: 0, attempt: 1 } as never }),
      'Geen verbinding met de server. Geluiden spelen weer zodra Jabberden terug is.',
    ],
    [
      'deafened in the room',
      () => inRoom('c1', true),
      'Je staat op doof. De anderen horen je geluiden wel, jij niet.',
    ],
    ['outside every room', () => {}, 'Alleen jij hoort de geluiden. Doe mee om ze samen te horen.'],
  ])('%s', async (_what, arrange, text) => {
    fakeService([board('a', ['toeter'])]);
    arrange();
    setup().show();
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('follows the member into their room rather than the open channel', async () => {
    const service = fakeService([board('a', ['toeter'])]);
    voiceRoomsStore.setState({ rooms: { c2: [entry('u1')] } });
    setup().show('c1');
    await screen.findByRole('group', { name: 'Geluiden op Bord a' });
    expect(service.lists).toEqual(['c2']);
    expect(screen.queryByText(/ander kanaal/)).toBeNull();
  });

  it('offers the other room while the voice session heads elsewhere', async () => {
    fakeService([board('a', ['toeter'])]);
    // Joining c1 while the service still lists the member in c2.
    voiceRoomsStore.setState({ rooms: { c2: [entry('u1')] } });
    const t = setup({ held: 'c1' });
    t.show('c1');
    expect(
      await screen.findByText(
        'Je zit in de spraak van een ander kanaal: hier hoor alleen jij wat je aanklikt.',
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Naar #muziek' }));
    expect(t.env.openChannel).toHaveBeenCalledWith('c2');
  });

  it('offers "Geluid aan" while blocked in the room, which unblocks', async () => {
    fakeService([board('a', ['toeter'])]);
    inRoom('c1');
    const t = setup();
    t.player.store.setState({ blocked: true });
    t.show();
    await screen.findByText('Deze app mag nog geen geluid maken, dus je mist de geluiden.');
    t.audio.state = 'suspended';
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Geluid aan' })));
    expect(t.player.store.getState().blocked).toBe(false);
    expect(screen.queryByText(/mag nog geen geluid maken/)).toBeNull();
  });
});

describe('pads', () => {
  it('in the room, plays for everybody through the service and shows who played', async () => {
    const service = fakeService([board('a', ['toeter'])]);
    inRoom('c1');
    const t = setup();
    t.show();
    const pad = await screen.findByRole('button', { name: 'toeter afspelen voor iedereen' });
    fireEvent.click(pad);
    await waitFor(() =>
      expect(service.plays).toEqual([{ soundId: 'a0', body: { channelId: 'c1' } }]),
    );
    t.deliver({
      type: 'sound.played',
      channelId: 'c1',
      soundId: 'a0',
      userId: 'u2',
      name: 'toeter',
      emoji: null,
      url: '/f/a0.ogg',
      volume: 1,
      durationMs: 1000,
      at: Date.now(),
    });
    expect(
      await screen.findByRole('button', {
        name: 'toeter afspelen voor iedereen, net gespeeld door Bas',
      }),
    ).toBeTruthy();
  });

  it.each([
    [
      'not_in_voice',
      409,
      'Je zit niet in de spraak van dit kanaal. Ga erin om geluiden voor iedereen af te spelen.',
    ],
    [
      'rate_limited',
      429,
      'Even rustig aan: je speelde veel geluiden kort na elkaar. Over een paar seconden kan het weer.',
    ],
    ['not_found', 404, 'Dit geluid is er niet meer. Iemand heeft het net weggegooid.'],
  ])('shows the banner for a play refused with %s, closable', async (code, status, text) => {
    const service = fakeService([board('a', ['toeter'])]);
    service.play = () => ({ status, body: { error: { code, message: 'x' } } });
    inRoom('c1');
    setup().show();
    fireEvent.click(await screen.findByRole('button', { name: 'toeter afspelen voor iedereen' }));
    expect(await screen.findByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Melding sluiten' }));
    expect(screen.queryByText(text)).toBeNull();
  });

  it('outside the room, previews locally and never asks the service', async () => {
    const service = fakeService([board('a', ['toeter'])]);
    voiceRoomsStore.setState({ rooms: {} });
    const t = setup();
    t.show();
    await act(async () =>
      fireEvent.click(
        await screen.findByRole('button', { name: 'toeter voorbeluisteren, alleen jij hoort het' }),
      ),
    );
    expect(t.player.playing()).toBe(1);
    expect(service.plays).toEqual([]);
    const stop = await screen.findByRole('button', { name: 'toeter: voorbeluisteren stoppen' });
    fireEvent.click(stop);
    expect(t.player.playing()).toBe(0);
  });

  it('refuses a preview while deafened', async () => {
    fakeService([board('a', ['toeter'])]);
    const t = setup({ deafenedEngine: true });
    t.show();
    fireEvent.click(
      await screen.findByRole('button', { name: 'toeter voorbeluisteren, alleen jij hoort het' }),
    );
    expect(
      await screen.findByText(
        'Je staat op doof, dus voorbeluisteren heeft geen zin. Zet je geluid eerst aan.',
      ),
    ).toBeTruthy();
    expect(t.player.playing()).toBe(0);
  });

  it('tells a preview that would not load', async () => {
    fakeService([board('a', ['toeter'])]);
    setup({ failLoads: true }).show();
    fireEvent.click(
      await screen.findByRole('button', { name: 'toeter voorbeluisteren, alleen jij hoort het' }),
    );
    expect(
      await screen.findByText('Dit geluid wilde niet laden. Probeer het zo nog eens.'),
    ).toBeTruthy();
  });

  it('offline, the pads do nothing', async () => {
    const service = fakeService([board('a', ['toeter'])]);
    connectionStore.setState({ status: { state: 'idle' } });
    const t = setup();
    t.show();
    const pad = await screen.findByRole('button', {
      name: 'toeter voorbeluisteren, alleen jij hoort het',
    });
    fireEvent.click(pad);
    expect(service.plays).toEqual([]);
    expect(t.player.playing()).toBe(0);
  });

  it('stays pending until the member’s own play shows', async () => {
    fakeService([board('a', ['toeter'])]);
    inRoom('c1');
    const t = setup();
    t.show();
    const pad = await screen.findByRole('button', { name: 'toeter afspelen voor iedereen' });
    fireEvent.click(pad);
    await waitFor(() => expect(pad.getAttribute('aria-busy')).toBe('true'));
    t.tick(10);
    t.deliver(playedBy('u2'));
    expect(pad.getAttribute('aria-busy')).toBe('true');
    t.deliver({ ...playedBy('u1'), at: Date.now() + 1 });
    await waitFor(() => expect(pad.getAttribute('aria-busy')).toBeNull());
  });

  it('lets the banner go by itself after 6 s', async () => {
    const service = fakeService([board('a', ['toeter'])]);
    service.play = () => ({ status: 404, body: { error: { code: 'not_found', message: 'x' } } });
    inRoom('c1');
    setup().show();
    const pad = await screen.findByRole('button', { name: 'toeter afspelen voor iedereen' });
    vi.useFakeTimers();
    fireEvent.click(pad);
    for (let i = 0; i < 5; i++) await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByText(/Dit geluid is er niet meer/)).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(5999));
    expect(screen.queryByText(/Dit geluid is er niet meer/)).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByText(/Dit geluid is er niet meer/)).toBeNull();
  });

  it('has a menu with the preview, and the management items only where they are allowed', async () => {
    fakeService([
      {
        ...board('a', ['mijn', 'andermans']),
        sounds: [
          sound('m', { name: 'mijn', createdBy: 'u1', emoji: null }),
          sound('o', { name: 'andermans', createdBy: 'u2', emoji: null }),
        ],
      },
    ]);
    const t = setup();
    const management = {
      manage: vi.fn(),
      makeBoard: vi.fn(),
      addSound: vi.fn(),
      editSound: vi.fn(),
      deleteSound: vi.fn(),
    };
    t.env.management = management;
    t.show();
    fireEvent.click(await screen.findByRole('button', { name: 'mijn: meer' }));
    let menu = screen.getByRole('menu');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((i) => i.textContent),
    ).toEqual(['Voorbeluisteren', 'Aanpassen', 'Weggooien']);
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Aanpassen' }));
    expect(management.editSound).toHaveBeenCalledWith(expect.objectContaining({ id: 'm' }));
    fireEvent.click(screen.getByRole('button', { name: 'andermans: meer' }));
    menu = screen.getByRole('menu');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((i) => i.textContent),
    ).toEqual(['Voorbeluisteren']);
  });

  it('moves the focus with the arrow keys', async () => {
    fakeService([board('a', ['een', 'twee', 'drie'])]);
    setup().show();
    const first = await screen.findByRole('button', {
      name: 'een voorbeluisteren, alleen jij hoort het',
    });
    first.focus();
    fireEvent.keyDown(first, { key: 'ArrowRight' });
    expect(document.activeElement).toBe(
      screen.getByRole('button', { name: 'twee voorbeluisteren, alleen jij hoort het' }),
    );
    fireEvent.keyDown(document.activeElement as Element, { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(first);
  });
});

describe('search', () => {
  const many = () => [
    board('a', ['he jij doet raar', ...Array.from({ length: 10 }, (_, i) => `ruis ${i}`)]),
    board('b', ['Hé daar', 'knal', 'plof', 'boem', 'tik']),
  ];

  it('is offered from 16 sounds on', async () => {
    fakeService([
      board(
        'a',
        Array.from({ length: 15 }, (_, i) => `g${i}`),
      ),
    ]);
    setup().show();
    await screen.findByRole('group', { name: 'Geluiden op Bord a' });
    expect(screen.queryByRole('button', { name: 'Zoek een geluid' })).toBeNull();
  });

  it('finds over all boards, grouped per board, and tells a miss', async () => {
    fakeService(many());
    setup().show();
    fireEvent.click(await screen.findByRole('button', { name: 'Zoek een geluid' }));
    const field = screen.getByRole('searchbox', { name: 'Zoek een geluid in alle borden' });
    expect(field.getAttribute('placeholder')).toBe('Zoeken in alle borden');
    fireEvent.change(field, { target: { value: 'Hé' } });
    const a = screen.getByRole('region', { name: 'Bord a' });
    const b = screen.getByRole('region', { name: 'Bord b' });
    expect(
      within(a)
        .getAllByRole('button', { name: /voorbeluisteren/ })
        .map((p) => p.textContent),
    ).toEqual([expect.stringContaining('he jij doet raar')]);
    expect(
      within(b).getByRole('button', { name: 'Hé daar voorbeluisteren, alleen jij hoort het' }),
    ).toBeTruthy();
    fireEvent.change(field, { target: { value: 'tuba' } });
    expect(screen.getByText('Geen geluid dat ‘tuba’ heet.')).toBeTruthy();
  });

  it('Escape clears the text, then closes the search', async () => {
    fakeService(many());
    setup().show();
    fireEvent.click(await screen.findByRole('button', { name: 'Zoek een geluid' }));
    const field = screen.getByRole('searchbox', { name: 'Zoek een geluid in alle borden' });
    fireEvent.change(field, { target: { value: 'knal' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect((field as HTMLInputElement).value).toBe('');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByRole('searchbox')).toBeNull();
    expect(pads()).toBeTruthy();
  });
});

describe('the local volume', () => {
  it('moves the bus at every step and stores only the value at the end of a drag', async () => {
    fakeService([board('a', ['toeter'])]);
    const t = setup();
    t.show();
    fireEvent.click(await screen.findByRole('button', { name: 'Volume van de geluiden' }));
    const slider = screen.getByRole('slider', { name: 'Volume van de geluiden, alleen bij jou' });
    fireEvent.change(slider, { target: { value: '150' } });
    fireEvent.change(slider, { target: { value: '0' } });
    expect(t.engine.setBusVolume.mock.calls).toEqual([
      ['soundboard', 1.5],
      ['soundboard', 0],
    ]);
    expect(t.env.saveVolume).not.toHaveBeenCalled();
    fireEvent.pointerUp(slider);
    expect(t.env.saveVolume).toHaveBeenCalledWith(0);
    expect(screen.getByText('0 %')).toBeTruthy();
  });

  it('"Stop alles" stops every sound', async () => {
    fakeService([board('a', ['toeter'])]);
    const t = setup();
    t.show();
    await act(async () =>
      fireEvent.click(
        await screen.findByRole('button', { name: 'toeter voorbeluisteren, alleen jij hoort het' }),
      ),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Volume van de geluiden' }));
    fireEvent.click(screen.getByRole('button', { name: 'Stop alles' }));
    expect(t.player.playing()).toBe(0);
  });
});

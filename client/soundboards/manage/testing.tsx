import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import type { Soundboard } from '@jabberden/contract';
import { sound } from '@jabberden/contract/testing';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import type { AudioPort } from '../../core/audio.ts';
import { configureApi } from '../../core/api/client.ts';
import { SoundCache } from '../cache.ts';
import { SoundboardEnvContext, type SoundboardEnv } from '../env.ts';
import { SoundPlayer } from '../player.ts';
import { FakeAudio } from '../testing.ts';

// A fake service behind the page's API client and a player on a recorded audio graph,
// for the tests of the management screens.

export const testBoard = (
  id: string,
  names: string[],
  over: Partial<Soundboard> = {},
): Soundboard => ({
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

export interface Sent {
  method: string;
  path: string;
  body: unknown;
}

type Reply = { status: number; body: unknown };

/** Answers the list from `boards` (changeable), every change with `reply` (default: ok). */
export function fakeService(initial: Soundboard[]) {
  const state = {
    boards: initial,
    sent: [] as Sent[],
    lists: 0,
    reply: null as ((sent: Sent) => Reply | null) | null,
  };
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    const u = new URL(url);
    const method = init?.method ?? 'GET';
    if (method === 'GET' && u.pathname === '/api/soundboards') {
      state.lists++;
      return new Response(JSON.stringify({ soundboards: state.boards }), { status: 200 });
    }
    const sent: Sent = {
      method,
      path: u.pathname,
      body: init?.body ? JSON.parse(String(init.body)) : undefined,
    };
    state.sent.push(sent);
    const reply = state.reply?.(sent) ?? { status: 200, body: answerFor(sent, state.boards) };
    return new Response(JSON.stringify(reply.body), { status: reply.status });
  });
  configureApi(
    { baseUrl: () => 'https://chat.example.nl', token: () => 'tok' },
    { fetch: fetch as typeof globalThis.fetch },
  );
  return state;
}

function answerFor(sent: Sent, boards: Soundboard[]): unknown {
  if (sent.method === 'DELETE') return { ok: true };
  const id = sent.path.split('/')[3];
  if (sent.path.startsWith('/api/sounds/')) {
    const s = boards.flatMap((b) => b.sounds).find((x) => x.id === id)!;
    return { ...s, ...(sent.body as object) };
  }
  if (sent.method === 'POST')
    return { ...testBoard('new', []), ...(sent.body as object), id: 'new' };
  const b = boards.find((x) => x.id === id)!;
  return { ...b, ...(sent.body as object) };
}

export function testEnv(options: { deafened?: boolean; failLoads?: boolean } = {}) {
  const audio = new FakeAudio();
  const cache = new SoundCache({
    now: () => 0,
    load: async () => {
      if (options.failLoads) throw new Error('sound 500');
      return { length: 48_000, numberOfChannels: 1, duration: 1 };
    },
  });
  const player = new SoundPlayer({
    audio: () => audio,
    cache,
    serverNow: () => Date.now(),
    now: () => performance.now(),
    subscribe: () => () => {},
    sleep: () => Promise.resolve(),
    log: () => {},
  });
  player.start(() => false);
  const engine = {
    context: () => audio.ctx,
    bus: () => audio.busNode,
    resume: () => audio.resume(),
    running: () => audio.running(),
    setBusVolume: () => {},
    busVolume: () => 1,
    isDeafened: () => options.deafened ?? false,
  };
  const port: AudioPort = {
    engine,
    connection: () => ({ phase: 'idle' }),
    heldChannel: () => null,
    subscribe: () => () => {},
  };
  const env: SoundboardEnv = {
    player,
    audio: () => port,
    saveVolume: () => {},
    openChannel: () => {},
    now: () => performance.now(),
    management: null,
  };
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <SoundboardEnvContext.Provider value={env}>{children}</SoundboardEnvContext.Provider>
    </QueryClientProvider>
  );
  return { env, player, audio, client, wrapper };
}

import { readFileSync } from 'node:fs';
import { createContext, runInContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { providerSettings, type EmbedProvider } from './pages.ts';

// The player page's script in a small stand-in of a framed window: who it answers, where
// it posts, and what it makes of what the client sends.

const script = readFileSync(new URL('./player.js', import.meta.url), 'utf8');
const OWN = 'http://127.0.0.1:7580';
const HOST = 'jabberden-app://localhost';

interface Posted {
  data: Record<string, unknown>;
  origin: string;
}

function framedPage(opts: {
  provider?: EmbedProvider;
  /** what the browser says frames the page; undefined: it does not say */
  ancestor?: string;
  /** the provider's script comes in (true) or fails (false) */
  script?: boolean;
}) {
  const posted: Posted[] = [];
  const parent = {
    postMessage: (data: Record<string, unknown>, origin: string) =>
      posted.push({ data: JSON.parse(JSON.stringify(data)), origin }),
  };
  const listeners: Array<(e: unknown) => void> = [];
  const config = {
    ...providerSettings(opts.provider ?? 'youtube'),
    parentOrigins: [HOST],
    initialId: null,
  };
  const scripts: Array<{ onload: (() => void) | null; onerror: (() => void) | null }> = [];
  const context = createContext({
    parent,
    location: {
      origin: OWN,
      ancestorOrigins: opts.ancestor === undefined ? undefined : [opts.ancestor],
    },
    document: {
      getElementById: (id: string) =>
        id === 'embed-config' ? { textContent: JSON.stringify(config) } : null,
      createElement: () => ({}),
      head: { appendChild: (s: (typeof scripts)[number]) => scripts.push(s) },
    },
    addEventListener: (type: string, f: (e: unknown) => void) => {
      if (type === 'message') listeners.push(f);
    },
    setTimeout,
    clearTimeout,
    setInterval,
    clearInterval,
  });
  context.window = context;
  runInContext(script, context);
  if (opts.script === false) scripts.forEach((s) => s.onerror?.());
  return {
    posted,
    /** a message arriving at the page */
    receive(data: unknown, from: { source?: unknown; origin?: string } = {}) {
      const event = { data, source: from.source ?? parent, origin: from.origin ?? HOST };
      for (const l of listeners) l(event);
    },
    clear: () => posted.splice(0),
  };
}

const ready = (provider: EmbedProvider) => ({ jabberden: 1, type: 'ready', provider });

describe('the player page', () => {
  it.each(['youtube', 'soundcloud'] as const)(
    'a %s page says it is ready, only to the origin that frames it',
    (provider) => {
      const page = framedPage({ provider, ancestor: HOST });
      expect(page.posted).toEqual([{ data: ready(provider), origin: HOST }]);
    },
  );

  it('says nothing a stranger framing it can hear, and hears nothing from it', () => {
    const page = framedPage({ ancestor: 'https://evil.example', script: false });
    page.receive(
      { jabberden: 1, type: 'load', id: 'dQw4w9WgXcQ', startMs: 0, play: false },
      { origin: 'https://evil.example' },
    );
    // Posts addressed to a client origin never reach a parent of another origin.
    expect(page.posted.map((p) => p.data.type)).toEqual(['ready', 'ready']);
    expect(page.posted.map((p) => p.origin).sort()).toEqual([HOST, OWN].sort());
  });

  it('without word from the browser, posts ready so that only a client origin hears it, then keeps to the one that answered', () => {
    const page = framedPage({ script: false });
    expect(page.posted.map((p) => p.origin).sort()).toEqual([HOST, OWN].sort());
    expect(page.posted.every((p) => p.data.type === 'ready')).toBe(true);
    page.clear();
    page.receive({ jabberden: 1, type: 'load', id: 'dQw4w9WgXcQ', startMs: 0, play: false });
    expect(page.posted.map((p) => p.origin)).toEqual([HOST, HOST]);
    // Once the parent spoke from one origin, another one is not heard.
    page.clear();
    page.receive(
      { jabberden: 1, type: 'load', id: 'aaaaaaaaaaa', startMs: 0, play: false },
      { origin: OWN },
    );
    expect(page.posted).toEqual([]);
  });

  it.each([
    ['another frame', { source: {} }],
    ['a stranger origin', { origin: 'https://evil.example' }],
    ['a look-alike of a client origin', { origin: 'jabberden-app://localhost.evil.example' }],
  ])('ignores messages from %s', (_name, from) => {
    const page = framedPage({ ancestor: HOST, script: false });
    page.clear();
    page.receive({ jabberden: 1, type: 'load', id: 'dQw4w9WgXcQ', startMs: 0, play: false }, from);
    expect(page.posted).toEqual([]);
  });

  it.each([
    ['a load for a video id no video can have', 'youtube', 'dQw4w9WgXc', 'invalid'],
    ['a load for a track that is not a number', 'soundcloud', '12a', 'invalid'],
    ['a load while the provider script did not come in', 'youtube', 'dQw4w9WgXcQ', 'network'],
    ['a SoundCloud load while its script did not come in', 'soundcloud', '42', 'network'],
  ] as const)('answers %s with an error of the protocol', (_name, provider, id, code) => {
    const page = framedPage({ provider, ancestor: HOST, script: false });
    page.clear();
    page.receive({ jabberden: 1, type: 'load', id, startMs: 0, play: true });
    expect(page.posted.map((p) => p.data).filter((d) => d.type === 'error')).toEqual([
      { jabberden: 1, type: 'error', id, code },
    ]);
    // Told once: the client's retries of play do not repeat it.
    page.receive({ jabberden: 1, type: 'play' });
    expect(page.posted.filter((p) => p.data.type === 'error')).toHaveLength(1);
  });

  it('reads the older tag as well', () => {
    const page = framedPage({ ancestor: HOST, script: false });
    page.clear();
    page.receive({ pellow: 1, type: 'load', id: 'dQw4w9WgXcQ', startMs: 0, play: false });
    expect(page.posted.map((p) => p.data.type)).toEqual(['state', 'error']);
  });

  it.each([
    { jabberden: 2, type: 'load', id: 'dQw4w9WgXcQ', startMs: 0, play: false },
    { type: 'load', id: 'dQw4w9WgXcQ', startMs: 0, play: false },
    { jabberden: 1, type: 'load', id: '', startMs: 0, play: false },
    { jabberden: 1, type: 'load', id: 'x'.repeat(65), startMs: 0, play: false },
    { jabberden: 1, type: 'load', id: 'dQw4w9WgXcQ', startMs: -1, play: false },
    { jabberden: 1, type: 'load', id: 'dQw4w9WgXcQ', startMs: 0, play: 'yes' },
    { jabberden: 1, type: 'load', id: 'dQw4w9WgXcQ', startMs: Number.NaN, play: false },
    { jabberden: 1, type: 'unload', id: 'dQw4w9WgXcQ' },
    ['jabberden', 1],
    'load',
    null,
  ])('ignores a message of another shape: %j', (data) => {
    const page = framedPage({ ancestor: HOST, script: false });
    page.clear();
    page.receive(data);
    expect(page.posted).toEqual([]);
  });
});

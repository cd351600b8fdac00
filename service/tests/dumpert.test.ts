// Dumpert items looked up at Dumpert: the info answer read into a media item, and links and
// stage commands that play Dumpert items, against a stand-in Dumpert.
import { MediaItem, StageState } from '@jabberden/contract';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DumpertLookup, itemFromInfo } from '../src/dumpert/index.ts';
import { parseCli } from '../src/config.ts';
import { mediaForRequest } from '../src/stage/media.ts';
import { startDumpertStandIn, type DumpertStandIn } from '../../e2e/fixtures/dumpert/standin.ts';
import { call, startTestService, type TestService } from './helpers.ts';

const ID = '100_0a1b2c3d';
const media = 'https://media.dumpert.nl';

function info(variants: { version: string; uri: string }[], extra: Record<string, unknown> = {}) {
  return {
    items: [
      {
        id: ID,
        title: '  Kat valt van kast  ',
        media: [{ mediatype: 'VIDEO', duration: 42.5, variants }],
        stills: { still: `${media}/stills/${ID}.jpg` },
        nsfw: true,
        ...extra,
      },
    ],
    success: true,
  };
}

describe('a Dumpert info answer', () => {
  it.each([
    [
      'a stream with files plays the stream, the preferred file as fallback',
      [
        { version: 'mobile', uri: `${media}/mobile/a.mp4` },
        { version: '720p', uri: `${media}/720p/a.mp4` },
        { version: 'stream', uri: `${media}/stream/a/index.m3u8` },
      ],
      { type: 'hls', url: `${media}/stream/a/index.m3u8`, mp4Url: `${media}/720p/a.mp4` },
    ],
    [
      'only files plays the file',
      [{ version: 'tablet', uri: `${media}/tablet/a.mp4` }],
      { type: 'file', url: `${media}/tablet/a.mp4` },
    ],
    [
      'a stream elsewhere than on the media host is not taken',
      [
        { version: 'stream', uri: 'https://evil.example/index.m3u8' },
        { version: 'tablet', uri: `${media}/tablet/a.mp4` },
      ],
      { type: 'file', url: `${media}/tablet/a.mp4` },
    ],
    [
      'a stream over plain http is not taken',
      [{ version: 'stream', uri: 'http://media.dumpert.nl/stream/a/index.m3u8' }],
      null,
    ],
  ])('%s', (_name, variants, playback) => {
    const item = itemFromInfo(ID, info(variants));
    if (playback === null) {
      expect(item).toBeNull();
      return;
    }
    expect(MediaItem.parse(item)).toEqual(item);
    expect(item).toMatchObject({
      source: 'dumpert',
      sourceId: ID,
      kind: 'video',
      title: 'Kat valt van kast',
      durationMs: 42_500,
      url: `https://www.dumpert.nl/item/${ID}`,
      thumbnailUrl: `${media}/stills/${ID}.jpg`,
      nsfw: true,
      playback,
    });
  });

  it.each([
    ['another item', { items: [{ ...info([]).items[0], id: '100_ffffffff' }] }],
    ['no items', { items: [], success: false }],
    ['not an object', 'oeps'],
    ['an item without video', { items: [{ id: ID, media: [{ mediatype: 'FOTO' }] }] }],
  ])('with %s is no item', (_name, body) => {
    expect(itemFromInfo(ID, body)).toBeNull();
  });

  it('keeps a thumbnail only on an allowed host and names an untitled item', () => {
    const item = itemFromInfo(
      ID,
      info([{ version: 'tablet', uri: `${media}/a.mp4` }], {
        title: '',
        stills: { still: 'https://elders.example/still.jpg' },
      }),
    );
    expect(item?.thumbnailUrl).toBeNull();
    expect(item?.title).toBe(`Dumpert ${ID}`);
  });
});

describe('the Dumpert lookup', () => {
  const answering = (body: unknown, status = 200) => {
    const asked: string[] = [];
    const fetcher = (async (url: string) => {
      asked.push(String(url));
      return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
    }) as unknown as typeof fetch;
    return { asked, fetcher };
  };

  it('asks Dumpert once for an item, also for calls at the same time, and keeps it', async () => {
    const { asked, fetcher } = answering(info([{ version: 'tablet', uri: `${media}/a.mp4` }]));
    const lookup = new DumpertLookup({ apiUrl: 'https://api.example/json/', fetch: fetcher });
    const [a, b] = await Promise.all([lookup.item(ID), lookup.item(ID)]);
    expect(a).not.toBeNull();
    expect(b).toEqual(a);
    expect(await lookup.item(ID)).toEqual(a);
    expect(asked).toEqual([`https://api.example/json/info/${ID}`]);
  });

  it('asks again once the kept item is old', async () => {
    let now = 0;
    const { asked, fetcher } = answering(info([{ version: 'tablet', uri: `${media}/a.mp4` }]));
    const lookup = new DumpertLookup({
      apiUrl: 'https://api.example',
      fetch: fetcher,
      keepMs: 1000,
      now: () => now,
    });
    await lookup.item(ID);
    now = 999;
    await lookup.item(ID);
    now = 1000;
    await lookup.item(ID);
    expect(asked).toHaveLength(2);
  });

  it.each([
    ['an unknown item', '{}', 404],
    ['a failure', '{}', 503],
  ])('remembers %s for a short while, then asks again', async (_name, body, status) => {
    let now = 0;
    const { asked, fetcher } = answering(body, status);
    const lookup = new DumpertLookup({
      apiUrl: 'https://api.example',
      fetch: fetcher,
      missKeepMs: 30_000,
      now: () => now,
    });
    const outcome = () =>
      lookup.item(ID).then(
        (item) => item,
        () => 'failed' as const,
      );
    const first = await outcome();
    now = 29_999;
    expect(await outcome()).toEqual(first);
    expect(asked).toHaveLength(1);
    now = 30_000;
    await outcome();
    expect(asked).toHaveLength(2);
  });

  it.each(['../../admin', '100_0A1B2C3D', '100_0a1b2c3d/x', ''])(
    'never asks for an id that breaks the Dumpert rule: %j',
    async (id) => {
      const { asked, fetcher } = answering({});
      const lookup = new DumpertLookup({ apiUrl: 'https://api.example', fetch: fetcher });
      expect(await lookup.item(id)).toBeNull();
      expect(asked).toEqual([]);
    },
  );

  it.each([
    ['a 404 is no item', '{}', 404, null],
    ['a 500 fails', '{}', 500, 'fails'],
    ['no JSON fails', '<html>', 200, 'fails'],
    ['an oversized answer fails', 'x'.repeat(600 * 1024), 200, 'fails'],
  ])('%s', async (_name, body, status, outcome) => {
    const { fetcher } = answering(body, status);
    const lookup = new DumpertLookup({ apiUrl: 'https://api.example', fetch: fetcher });
    if (outcome === 'fails') await expect(lookup.item(ID)).rejects.toThrow();
    else expect(await lookup.item(ID)).toBeNull();
  });
});

describe('a Dumpert request', () => {
  const known = itemFromInfo(ID, info([{ version: 'tablet', uri: `${media}/old.mp4` }]))!;
  const fresh = itemFromInfo(ID, info([{ version: 'tablet', uri: `${media}/new.mp4` }]))!;
  const lookup = (item: () => Promise<MediaItem | null>) => ({ item }) as unknown as DumpertLookup;
  const req = { source: 'dumpert', sourceId: ID } as const;

  it.each([
    ['Dumpert answers: its item', () => Promise.resolve(fresh), known, fresh],
    [
      'Dumpert is out of reach: as it played here',
      () => Promise.reject(new Error('down')),
      known,
      known,
    ],
    ['Dumpert does not know it: as it played here', () => Promise.resolve(null), known, known],
    [
      'out of reach and never played here: nothing',
      () => Promise.reject(new Error('down')),
      null,
      null,
    ],
  ])('%s', async (_name, answer, before, expected) => {
    expect(await mediaForRequest(req, before, lookup(answer))).toEqual(expected);
  });
});

describe('Dumpert items on a service', () => {
  let dumpert: DumpertStandIn;
  let s: TestService;
  let channelId: string;
  const stagePath = () => `/api/channels/${channelId}/stage`;

  beforeAll(async () => {
    dumpert = await startDumpertStandIn();
    dumpert.addItem({
      id: ID,
      title: 'Kat valt van kast',
      duration: 12,
      stream: '/s/a/index.m3u8',
      file: '/f/a.mp4',
    });
    s = await startTestService({ dumpertApi: dumpert.apiUrl });
    channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body
      .channels[0].id;
  });
  afterAll(async () => {
    await s?.stop();
    await dumpert?.stop();
  });

  it('resolves a Dumpert link to the item with its stream', async () => {
    const res = await call(s.url, 'POST', '/api/media/resolve', {
      token: s.ownerToken,
      body: { url: `https://www.dumpert.nl/item/${ID}` },
    });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({
      status: 'ok',
      startMs: null,
      media: {
        source: 'dumpert',
        sourceId: ID,
        title: 'Kat valt van kast',
        durationMs: 12_000,
        playback: { type: 'hls', url: `${media}/s/a/index.m3u8`, mp4Url: `${media}/f/a.mp4` },
      },
    });
  });

  it('says so when Dumpert does not know a linked item', async () => {
    const res = await call(s.url, 'POST', '/api/media/resolve', {
      token: s.ownerToken,
      body: { url: 'https://www.dumpert.nl/item/7_ffffffff' },
    });
    expect(res.body.status).toBe('unsupported');
    expect(res.body.reason).toBe('Dit filmpje kan de server nu niet bij Dumpert vinden.');
  });

  it('plays a requested Dumpert item, and refuses one Dumpert does not know', async () => {
    const res = await call(s.url, 'POST', stagePath(), {
      token: s.ownerToken,
      body: { type: 'play', media: { source: 'dumpert', sourceId: ID } },
    });
    expect(res.status).toBe(200);
    const state = StageState.parse(res.body);
    expect(state.current?.media.playback).toEqual({
      type: 'hls',
      url: `${media}/s/a/index.m3u8`,
      mp4Url: `${media}/f/a.mp4`,
    });
    const unknown = await call(s.url, 'POST', stagePath(), {
      token: s.ownerToken,
      body: { type: 'add', items: [{ source: 'dumpert', sourceId: '7_ffffffff' }] },
    });
    expect(unknown.status).toBeGreaterThanOrEqual(400);
    expect(unknown.body.error.code).toBe('media_unavailable');
  });

  it('gives a message a card for a Dumpert link Dumpert knows, and none for one it does not', async () => {
    const sent = await call(s.url, 'POST', `/api/channels/${channelId}/messages`, {
      token: s.ownerToken,
      body: {
        content: `kijk https://www.dumpert.nl/item/${ID} en https://www.dumpert.nl/item/7_ffffffff`,
      },
    });
    expect(sent.status).toBe(200);
    expect(sent.body.embedsPending).toBe(true);
    let message: { embedsPending: boolean; embeds: { sourceId: string; playback: unknown }[] } =
      sent.body;
    for (let i = 0; i < 100 && message.embedsPending; i++) {
      await new Promise((r) => setTimeout(r, 20));
      const page = await call(s.url, 'GET', `/api/channels/${channelId}/messages?limit=5`, {
        token: s.ownerToken,
      });
      message = page.body.messages.find((m: { id: string }) => m.id === sent.body.id);
    }
    expect(message.embedsPending).toBe(false);
    expect(message.embeds).toEqual([
      expect.objectContaining({
        sourceId: ID,
        playback: { type: 'hls', url: `${media}/s/a/index.m3u8`, mp4Url: `${media}/f/a.mp4` },
      }),
    ]);
  });
});

describe('Dumpert out of reach', () => {
  let s: TestService;
  beforeAll(async () => {
    // Nothing listens on port 9 of the loopback address.
    s = await startTestService({ dumpertApi: 'http://127.0.0.1:9/mobile_api/json' });
  });
  afterAll(async () => {
    await s?.stop();
  });

  it('refuses a Dumpert item that never played here', async () => {
    const channelId = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body
      .channels[0].id;
    const res = await call(s.url, 'POST', `/api/channels/${channelId}/stage`, {
      token: s.ownerToken,
      body: { type: 'play', media: { source: 'dumpert', sourceId: ID } },
    });
    expect(res.body.error.code).toBe('media_unavailable');
    const link = await call(s.url, 'POST', '/api/media/resolve', {
      token: s.ownerToken,
      body: { url: `https://www.dumpert.nl/item/${ID}` },
    });
    expect(link.body.status).toBe('unsupported');
  });
});

describe('the Dumpert API setting', () => {
  it('takes an http(s) address and refuses anything else', () => {
    expect(parseCli(['--dumpert-api', 'https://dumpert.example/api']).dumpertApi).toBe(
      'https://dumpert.example/api',
    );
    expect(parseCli([]).dumpertApi).toBeUndefined();
    for (const bad of ['file:///etc/passwd', 'dumpert.example', 'ftp://dumpert.example'])
      expect(() => parseCli(['--dumpert-api', bad])).toThrow(/--dumpert-api/);
  });
});

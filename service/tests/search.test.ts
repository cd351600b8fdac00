import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { MessageSearchQuery, MessageSearchResults, parse } from '@jabberden/contract';
import { TimeIdGenerator } from '../src/ids.ts';
import { migrate } from '../src/storage/migrations.ts';
import { openSqliteStorage } from '../src/storage/sqlite.ts';
import type { MessageRow, Storage } from '../src/storage/types.ts';
import { call, newMember, startTestService, type TestService } from './helpers.ts';

const T0 = 1_767_000_000_000;

function row(id: string, channelId: string, content: string, extra: Partial<MessageRow> = {}) {
  return {
    id,
    channelId,
    authorId: 'u1',
    kind: 'user',
    content,
    systemJson: null,
    embedsJson: '[]',
    embedsPending: false,
    replyToId: null,
    mentions: [],
    createdAt: T0,
    editedAt: null,
    updatedAt: T0,
    deleted: false,
    nonce: null,
    ...extra,
  } satisfies MessageRow;
}

/** A storage on a fresh file with two channels, and a writer of messages with growing ids. */
function fixture() {
  const dir = mkdtempSync(join(tmpdir(), 'jabberden-search-test-'));
  const file = join(dir, 'db.sqlite');
  const store = openSqliteStorage(file);
  const ids = new TimeIdGenerator(() => T0);
  const channel = async (id: string) =>
    expect(
      await store.createChannel(
        { id, name: id, topic: '', position: 0, createdBy: null, createdAt: T0 },
        100,
      ),
    ).toBe(true);
  const post = async (channelId: string, content: string, extra: Partial<MessageRow> = {}) => {
    const m = row(ids.next(), channelId, content, extra);
    expect(await store.createMessage(m, [])).not.toBeNull();
    return m.id;
  };
  return { dir, file, store, ids, channel, post };
}

async function found(
  store: Storage,
  q: string,
  opts: { channelId?: string; before?: string; limit?: number } = {},
) {
  const r = await store.searchMessages(q, { limit: 25, ...opts });
  if (!r) throw new Error(`no words in ${q}`);
  return r.messages.map((m) => m.id);
}

describe('search over the index', () => {
  let f: ReturnType<typeof fixture>;
  beforeEach(async () => {
    f = fixture();
    await f.channel('kanaal-a');
    await f.channel('kanaal_b');
  });
  afterEach(() => {
    f.store.close();
    rmSync(f.dir, { recursive: true, force: true });
  });

  it('answers newest first, in one channel or in all, every word required', async () => {
    const a1 = await f.post('kanaal-a', 'pizza om zes');
    const b1 = await f.post('kanaal_b', 'pizza en bier');
    const a2 = await f.post('kanaal-a', 'bier zonder pizza');
    await f.post('kanaal-a', 'alleen bier');
    expect(await found(f.store, 'pizza')).toEqual([a2, b1, a1]);
    expect(await found(f.store, 'pizza', { channelId: 'kanaal-a' })).toEqual([a2, a1]);
    expect(await found(f.store, 'pizza', { channelId: 'kanaal_b' })).toEqual([b1]);
    expect(await found(f.store, 'bier pizza')).toEqual([a2, b1]);
    // Words in any order, and a word's start finds the word.
    expect(await found(f.store, 'piz bi', { channelId: 'kanaal-a' })).toEqual([a2]);
    // A channel whose id is a prefix or a piece of another's is its own scope.
    expect(await found(f.store, 'pizza', { channelId: 'kanaal' })).toEqual([]);
  });

  it('takes a one-letter piece as that whole word, not as the start of every word', async () => {
    const both = await f.post('kanaal-a', 'plan a of plan b');
    const fruit = await f.post('kanaal-a', 'appel en banaan');
    expect(await found(f.store, 'a b')).toEqual([both]);
    expect(await found(f.store, 'plan-b')).toEqual([both]);
    expect(await found(f.store, 'ap ba')).toEqual([fruit]);
  });

  it('orders by id even when messages were stored out of order', async () => {
    const ids = Array.from({ length: 6 }, () => f.ids.next());
    for (const i of [3, 0, 5, 1, 4, 2])
      await f.store.createMessage(row(ids[i]!, 'kanaal-a', `regel ${i}`), []);
    expect(await found(f.store, 'regel')).toEqual([...ids].reverse());
    expect(await found(f.store, 'regel', { before: ids[3] })).toEqual([ids[2], ids[1], ids[0]]);
  });

  it.each([1, 7, 25, 50])(
    'walks every match page by page (limit %i) without gaps or repeats',
    async (limit) => {
      const want: string[] = [];
      for (let i = 0; i < 60; i++) {
        const ch = i % 3 === 0 ? 'kanaal_b' : 'kanaal-a';
        if (i % 2 === 0) want.push(await f.post(ch, `treffer nummer ${i}`));
        else await f.post(ch, `iets anders ${i}`);
      }
      const seen: string[] = [];
      let before: string | undefined;
      for (;;) {
        const page = (await f.store.searchMessages('treffer', {
          limit,
          ...(before ? { before } : {}),
        }))!;
        expect(page.messages.length).toBeLessThanOrEqual(limit);
        seen.push(...page.messages.map((m) => m.id));
        if (!page.hasMore) break;
        expect(page.messages).toHaveLength(limit);
        before = page.messages[page.messages.length - 1]!.id;
      }
      expect(seen).toEqual(want.reverse());
    },
  );

  it.each([
    ['cafe', 'Een café om de hoek'],
    ['café', 'naar het cafe'],
    ['CAFE', 'Het CAFÉ is dicht'],
    ['één', 'Eén keer'],
    ['naief', 'dat is naïef'],
    ['ÇA', 'ça va'],
    ['angstrom', 'één Ångström'],
    ['zoë', 'ZOE komt ook'],
  ])('folds case and accents: %s finds "%s"', async (q, text) => {
    const id = await f.post('kanaal-a', text);
    await f.post('kanaal-a', 'iets heel anders');
    expect(await found(f.store, q)).toEqual([id]);
  });

  it.each([
    ['**belangrijk** nieuws', 'belangrijk', true],
    ['*schuin* en ~~weg~~', 'weg schuin', true],
    ['een `stukje code` hier', 'stukje', true],
    ['```\nfunctie aanroep\n```', 'aanroep', true],
    ['> zei ze\nen hij zweeg', 'zei zweeg', true],
    ['[klik hier](https://voorbeeld.nl/pad)', 'klik', true],
    // Only the label of a labelled link is shown, so its address is not found.
    ['[klik hier](https://voorbeeld.nl/pad)', 'voorbeeld', false],
    ['kijk op https://voorbeeld.nl/mooi', 'voorbeeld mooi', true],
    ['hoi @anna', 'anna', true],
    // What a spoiler hides is not given away by a search.
    ['de dader is ||de butler||', 'butler', false],
    ['de dader is ||de butler||', 'dader', true],
  ])('searches the text a member sees: "%s" for %s → %s', async (content, q, hit) => {
    const id = await f.post('kanaal-a', content);
    expect(await found(f.store, q)).toEqual(hit ? [id] : []);
  });

  it('follows edits, deletions and removed channels; never finds system messages', async () => {
    const edited = await f.post('kanaal-a', 'oude tekst');
    const gone = await f.post('kanaal-a', 'weg ermee tekst');
    const inB = await f.post('kanaal_b', 'tekst in b');
    await f.post('kanaal-a', '', { kind: 'system', systemJson: '{"type":"member.joined"}' });
    expect(
      await f.store.updateMessageContent(edited, 'nieuwe tekst', [], false, T0 + 5),
    ).not.toBeNull();
    expect(await found(f.store, 'oude')).toEqual([]);
    expect(await found(f.store, 'nieuwe')).toEqual([edited]);
    expect(await f.store.deleteMessage(gone, T0 + 6)).not.toBeNull();
    expect(await found(f.store, 'tekst')).toEqual([inB, edited]);
    // An edit of a deleted message changes nothing and puts nothing back.
    expect(await f.store.updateMessageContent(gone, 'weer terug', [], false, T0 + 7)).toMatchObject(
      {
        deleted: true,
      },
    );
    expect(await found(f.store, 'terug')).toEqual([]);
    expect((await f.store.deleteChannel('kanaal_b')).outcome).toBe('deleted');
    expect(await found(f.store, 'tekst')).toEqual([edited]);
    expect(f.store.db.prepare('SELECT count(*) AS n FROM message_search').get()).toEqual({ n: 1 });
  });

  it('answers null for a query without a word, whatever else it holds', async () => {
    await f.post('kanaal-a', 'tekst');
    for (const q of ['"*"', '()', '^^ --', '***', '👍👍'])
      expect(await f.store.searchMessages(q, { limit: 25 })).toBeNull();
  });
});

describe('messages stored before the index existed', () => {
  it('are indexed when the data is opened, live user messages only', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'jabberden-search-migrate-'));
    const file = join(dir, 'db.sqlite');
    try {
      const old = new Database(file);
      migrate(old, 4); // the schema as it was before the search index
      old
        .prepare(
          "INSERT INTO channels (id, name, topic, position, created_at) VALUES ('c1', 'c', '', 0, ?)",
        )
        .run(T0);
      const insert = old.prepare(
        `INSERT INTO messages (id, channel_id, author_id, kind, content, created_at, updated_at, deleted)
         VALUES (?, 'c1', 'u1', ?, ?, ?, ?, ?)`,
      );
      const ids = new TimeIdGenerator(() => T0);
      const first = ids.next();
      const second = ids.next();
      insert.run(first, 'user', '**oud** bericht over koffie', T0, T0, 0);
      insert.run(second, 'user', 'nog een koffie graag', T0, T0, 0);
      insert.run(ids.next(), 'user', '', T0, T0, 1);
      insert.run(ids.next(), 'system', 'koffie', T0, T0, 0);
      old.close();

      const store = openSqliteStorage(file);
      expect(await found(store, 'koffie')).toEqual([second, first]);
      expect(await found(store, 'oud')).toEqual([first]);
      expect(await found(store, 'bericht', { before: first })).toEqual([]);
      store.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('a history of 100,000 messages', () => {
  const WORDS =
    'de het een en van ik je dat is niet op te zijn met voor maar ook wat er nog wel al morgen vanavond ' +
    'film muziek eten koffie trein fiets werk school weekend feest spelen lezen koken regen zon strand';
  const words = WORDS.split(' ');
  let f: ReturnType<typeof fixture>;
  const planted: string[] = [];
  const plantedInB: string[] = [];
  const plantedWithKoffie = new Set<string>();
  let lastWithKoffie = '';

  beforeAll(async () => {
    f = fixture();
    await f.channel('kanaal-a');
    await f.channel('kanaal_b');
    let seed = 7;
    // mulberry32: the same history every run.
    const next = () => {
      seed = (seed + 0x6d2b79f5) | 0;
      let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return (t ^ (t >>> 14)) >>> 0;
    };
    // Written through the storage itself, in one transaction so that it takes seconds.
    f.store.db.transaction(() => {
      for (let i = 0; i < 100_000; i++) {
        const ch = i % 4 === 0 ? 'kanaal_b' : 'kanaal-a';
        const parts = Array.from({ length: 4 + (next() % 8) }, () => words[next() % words.length]!);
        if (i % 9973 === 0) parts.push('zeldzaamheid');
        const m = row(f.ids.next(), ch, parts.join(' '));
        void f.store.createMessage(m, []);
        if (i % 9973 === 0) {
          planted.push(m.id);
          if (ch === 'kanaal_b') plantedInB.push(m.id);
          if (parts.includes('koffie')) plantedWithKoffie.add(m.id);
        }
        if (parts.includes('koffie')) lastWithKoffie = m.id;
      }
    })();
  });
  afterAll(() => {
    f.store.close();
    rmSync(f.dir, { recursive: true, force: true });
  });

  it('finds every message with a rare word, newest first, and no other', async () => {
    expect(await found(f.store, 'zeldzaamheid', { limit: 50 })).toEqual([...planted].reverse());
    // Two words: a word's start and a whole word, both required.
    expect(await found(f.store, 'zeldzaam koffie', { limit: 50 })).toEqual(
      [...planted].reverse().filter((id) => plantedWithKoffie.has(id)),
    );
    expect(await found(f.store, 'zeldzaamheid', { channelId: 'kanaal_b', limit: 50 })).toEqual(
      [...plantedInB].reverse(),
    );
  });

  it('pages a common word from the newest message that has it', async () => {
    const page = (await f.store.searchMessages('koffie', { limit: 25 }))!;
    expect(page.hasMore).toBe(true);
    expect(page.messages).toHaveLength(25);
    expect(page.messages[0]!.id).toBe(lastWithKoffie);
    for (const m of page.messages) expect(m.content.split(' ')).toContain('koffie');
    const ids = page.messages.map((m) => m.id);
    expect(ids).toEqual([...ids].sort().reverse());
  });
});

describe('the search route', () => {
  let s: TestService;
  let token: string;
  let ch: string;
  const texts = new Map<string, string>();

  beforeAll(async () => {
    s = await startTestService();
    token = (await newMember(s, 'zoeker')).token;
    ch = (
      await call(s.url, 'POST', '/api/channels', {
        token: s.ownerToken,
        body: { name: 'zoeken', topic: '' },
      })
    ).body.id as string;
    for (const t of [
      'pizza met ananas',
      'NEAR AND OR NOT zijn gewone woorden',
      'titel: pizza',
      'een "quote" en een ster*',
      "pizza'; DROP TABLE messages; --",
    ]) {
      const res = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
        token: s.ownerToken,
        body: { content: t },
      });
      texts.set(res.body.id as string, t);
    }
  });
  afterAll(async () => {
    await s.stop();
  });

  const search = (q: string, more = '') =>
    call(s.url, 'GET', `/api/search/messages?q=${encodeURIComponent(q)}&channelId=${ch}${more}`, {
      token,
    });

  it.each([
    ['pizza', ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"]],
    ['"pizza', ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"]],
    ['pizza"', ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"]],
    ['pizza*', ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"]],
    ['pizza -ananas', ['pizza met ananas']],
    ['pizza NOT ananas', []],
    ['pizza OR ananas', []],
    ['pizza AND ananas', []],
    ['NEAR(pizza ananas)', []],
    ['NEAR AND', ['NEAR AND OR NOT zijn gewone woorden']],
    ['not or', ['NEAR AND OR NOT zijn gewone woorden']],
    ['titel:pizza', ['titel: pizza']],
    ['body:pizza', []],
    ['channel:pizza', []],
    ['(pizza', ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"]],
    ['pizza)', ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"]],
    ['^pizza', ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"]],
    ['{body}: pizza', []],
    ['"quote"', ['een "quote" en een ster*']],
    ['ster*"', ['een "quote" en een ster*']],
    ["'; DROP TABLE messages; --", ["pizza'; DROP TABLE messages; --"]],
    [
      '"'.repeat(50) + 'pizza',
      ['pizza met ananas', 'titel: pizza', "pizza'; DROP TABLE messages; --"],
    ],
  ])('takes %j as plain words', async (q, want) => {
    const res = await search(q);
    expect(res.status, JSON.stringify(res.body)).toBe(200);
    const got = MessageSearchResults.parse(res.body).results.map((m) => texts.get(m.id));
    expect(new Set(got)).toEqual(new Set(want));
    expect(got).toHaveLength(want.length);
  });

  it.each(['"*"', '""', '()', '^ - :', '** **', '"'.repeat(100), '👍👍'])(
    'answers %j, which holds no word, as it answers an empty query',
    async (q) => {
      const empty = parse(MessageSearchQuery, { q: '' });
      if (empty.ok) throw new Error('an empty query passes');
      const res = await search(q);
      expect([res.status, res.body.error.code, res.body.error.message]).toEqual([
        400,
        'bad_request',
        empty.issues[0]!.message,
      ]);
    },
  );

  it.each([
    ['a query of 500 characters', 'pizza '.repeat(84).slice(0, 500)],
    ['a query of 500 quotes', '"'.repeat(500)],
    ['a query of one character', 'p'],
  ])('refuses %s with the contract text, not a failure of the service', async (_, q) => {
    const res = await search(q);
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe('bad_request');
    expect(parse(MessageSearchQuery, { q }).ok).toBe(false);
  });

  it('refuses a channel that does not exist, and searches every channel without one', async () => {
    const res = await call(s.url, 'GET', '/api/search/messages?q=pizza&channelId=nergens', {
      token,
    });
    expect([res.status, res.body.error.code]).toEqual([404, 'not_found']);
    const other = (
      await call(s.url, 'POST', '/api/channels', {
        token: s.ownerToken,
        body: { name: 'ander', topic: '' },
      })
    ).body.id as string;
    const there = await call(s.url, 'POST', `/api/channels/${other}/messages`, {
      token: s.ownerToken,
      body: { content: 'pizza elders' },
    });
    const all = await call(s.url, 'GET', '/api/search/messages?q=pizza', { token });
    const results = MessageSearchResults.parse(all.body).results;
    expect(results[0]!.id).toBe(there.body.id);
    expect(new Set(results.map((m) => m.channelId))).toEqual(new Set([ch, other]));
  });

  it('answers whole message records with the stored markup', async () => {
    const posted = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: s.ownerToken,
      body: { content: '**vette** lasagne' },
    });
    await call(
      s.url,
      'PUT',
      `/api/messages/${posted.body.id}/reactions/${encodeURIComponent('👍')}`,
      {
        token,
      },
    );
    const res = await search('lasagne');
    const [m] = MessageSearchResults.parse(res.body).results;
    expect(m).toMatchObject({ id: posted.body.id, content: '**vette** lasagne' });
    expect(m!.reactions).toEqual([{ emoji: '👍', count: 1, userIds: [expect.any(String)] }]);
  });
});

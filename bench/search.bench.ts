// Message search latency through the service's storage (storage/search.ts: the index
// query and the message rows, without the HTTP round trip and the record building):
// histories of 100,000 and 1,000,000 messages of Dutch-ish chat text over 8 channels,
// and a few hundred queries of common and rare words, one word and two, in one channel
// and in all. Each history is written in one transaction and indexed after, as the
// migration indexes stored messages.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { TimeIdGenerator } from '../service/src/ids.ts';
import { fillSearchIndex } from '../service/src/storage/search.ts';
import { openSqliteStorage } from '../service/src/storage/sqlite.ts';

const SIZES = (process.env.SIZES ?? '100000,1000000').split(',').map(Number);
const QUERIES = Number(process.env.QUERIES ?? 400);
const CHANNELS = 8;
const T0 = 1_767_000_000_000;

// The same history every run.
let seed = 20261231;
function rand(): number {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)]!;

const COMMON = (
  'de het een en van ik je dat is niet op te zijn met voor maar ook wat er nog wel al ' +
  'hij zij we jullie ze om aan bij als dan of door naar uit over dus heel echt gewoon ' +
  'vandaag morgen gisteren vanavond straks even weer zo hier daar waar wie hoe waarom'
).split(' ');
const TOPICS = (
  'film muziek eten koffie trein fiets werk school weekend feest spelen lezen koken regen ' +
  'zon strand voetbal concert vakantie boek serie aflevering podium afspraak vergadering ' +
  'verjaardag café crème naïef reünie patat frietjes kaas brood taart bier wijn thee'
).split(' ');
const SYLLABLES =
  'ba be bo ka ke ko la le lo ma me mo na ne no ra re ro sa se so ta te to va ve vo za ze zo ij ui ou ee oo aa'.split(
    ' ',
  );
// Rare words: made up, each in a few messages only.
const RARE = Array.from({ length: 3000 }, () =>
  Array.from({ length: 3 + Math.floor(rand() * 3) }, () => pick(SYLLABLES)).join(''),
);

// Zipf-like: low indexes much more often.
const zipf = <T>(list: readonly T[]): T => list[Math.floor(list.length * rand() ** 2.5)]!;

function messageText(): string {
  const n = 3 + Math.floor(rand() * 14);
  const words: string[] = [];
  for (let i = 0; i < n; i++) {
    const r = rand();
    words.push(r < 0.6 ? zipf(COMMON) : r < 0.97 ? zipf(TOPICS) : pick(RARE));
  }
  const r = rand();
  if (r < 0.05) words[0] = `**${words[0]}**`;
  else if (r < 0.08) words.push(`https://voorbeeld.nl/${pick(TOPICS)}`);
  else if (r < 0.1) words.push(`@${pick(['anna', 'bram', 'chris'])}`);
  return words.join(' ');
}

interface Query {
  kind: string;
  q: string;
  channelId?: string;
}

function queries(): Query[] {
  const out: Query[] = [];
  const channel = () => `kanaal${Math.floor(rand() * CHANNELS)}`;
  const kinds: [string, () => string][] = [
    ['common word', () => pick(TOPICS)],
    ['rare word', () => pick(RARE)],
    ['word start', () => pick(TOPICS).slice(0, 3)],
    ['long word start', () => pick(TOPICS.filter((w) => w.length > 8)).slice(0, 7)],
    [
      'one-letter words',
      () => `${pick([...'abcdefghijklmnopqrstuvwxyz'])} ${pick([...'abcdefghij'])}`,
    ],
    ['two common words', () => `${pick(TOPICS)} ${pick(TOPICS)}`],
    ['common and rare', () => `${pick(TOPICS)} ${pick(RARE)}`],
    ['no match', () => `${pick(RARE)}xq`],
  ];
  for (let i = 0; i < QUERIES; i++) {
    const [kind, make] = kinds[i % kinds.length]!;
    const scoped = Math.floor(i / kinds.length) % 2 === 0;
    out.push(
      scoped
        ? { kind: `${kind}, one channel`, q: make(), channelId: channel() }
        : { kind: `${kind}, all`, q: make() },
    );
  }
  return out;
}

const pct = (sorted: number[], p: number) =>
  sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
const ms = (v: number) => v.toFixed(2).padStart(8);

async function run(size: number): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), 'jabberden-search-bench-'));
  try {
    const store = openSqliteStorage(join(dir, 'db.sqlite'));
    const { db } = store;
    const ids = new TimeIdGenerator(() => T0);
    let t = performance.now();
    const channel = db.prepare(
      'INSERT INTO channels (id, name, topic, position, created_at) VALUES (?, ?, ?, ?, ?)',
    );
    const insert = db.prepare(
      `INSERT INTO messages (id, channel_id, author_id, kind, content, created_at, updated_at)
       VALUES (?, ?, ?, 'user', ?, ?, ?)`,
    );
    db.transaction(() => {
      for (let c = 0; c < CHANNELS; c++) channel.run(`kanaal${c}`, `kanaal${c}`, '', c, T0);
      for (let i = 0; i < size; i++) {
        const at = T0 + i * 1000;
        insert.run(
          ids.next(at),
          `kanaal${Math.floor(rand() * CHANNELS)}`,
          'u1',
          messageText(),
          at,
          at,
        );
      }
    })();
    const wrote = performance.now() - t;
    t = performance.now();
    fillSearchIndex(db);
    const indexed = performance.now() - t;
    console.log(
      `\n${size.toLocaleString('en')} messages: written in ${(wrote / 1000).toFixed(1)} s, indexed in ${(indexed / 1000).toFixed(1)} s`,
    );

    const qs = queries();
    // A few rounds first, so that the pages read are in the cache as on a running service.
    for (const q of qs.slice(0, 30))
      await store.searchMessages(q.q, { channelId: q.channelId, limit: 25 });
    const byKind = new Map<string, number[]>();
    const all: number[] = [];
    let hits = 0;
    for (const q of qs) {
      const opts =
        q.channelId === undefined ? { limit: 25 } : { channelId: q.channelId, limit: 25 };
      const start = performance.now();
      const r = await store.searchMessages(q.q, opts);
      const took = performance.now() - start;
      hits += r?.messages.length ?? 0;
      all.push(took);
      const list = byKind.get(q.kind) ?? [];
      list.push(took);
      byKind.set(q.kind, list);
    }
    console.log(`${'queries'.padEnd(34)}     n      p50 ms   p99 ms   max ms`);
    const line = (name: string, list: number[]) => {
      const s = [...list].sort((a, b) => a - b);
      console.log(
        `${name.padEnd(34)} ${String(s.length).padStart(5)} ${ms(pct(s, 50))} ${ms(pct(s, 99))} ${ms(s[s.length - 1]!)}`,
      );
    };
    for (const [kind, list] of [...byKind].sort()) line(kind, list);
    line('all queries', all);
    console.log(`(${hits} results in all; goal: p99 of all queries ≤ 50 ms at 1,000,000)`);
    store.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

for (const size of SIZES) await run(size);

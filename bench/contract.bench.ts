// Parsing cost of the largest records the client receives: a ready snapshot of a busy
// community and a full message page, next to plain JSON.parse of the same text.
import { z } from 'zod';

// A page whose content-security policy forbids eval runs Zod without its compiled
// object parsers; JITLESS=1 measures that case. Zod reads the setting when a schema is
// built, so the contract is loaded only after it.
const jitless = process.env.JITLESS === '1';
if (jitless) z.config({ jitless: true });
const { MessagePage, parse, ReadySnapshot } = await import('@jabberden/contract');

const T0 = 1_700_000_000_000;
const hex = (n: number, w: number) => n.toString(16).padStart(w, '0').slice(-w);
const ytId = (n: number) => `v${n.toString(36).padStart(10, '0')}`.slice(0, 11);

function youtube(n: number) {
  const id = ytId(n);
  return {
    source: 'youtube',
    sourceId: id,
    kind: 'video',
    title: `Video nummer ${n} met een redelijk lange titel`,
    subtitle: `Kanaal ${n % 97}`,
    thumbnailUrl: `https://i.ytimg.com/vi/${id}/hqdefault.jpg`,
    durationMs: 60_000 + (n % 600) * 1000,
    url: `https://www.youtube.com/watch?v=${id}`,
    playback: { type: 'youtube', videoId: id },
    nsfw: false,
  };
}

function dumpert(n: number) {
  const id = `${100000 + n}_${hex(n * 2654435761, 8)}`;
  return {
    source: 'dumpert',
    sourceId: id,
    kind: 'video',
    title: `Dumpert filmpje ${n}`,
    subtitle: null,
    thumbnailUrl: `https://media.dumpert.nl/sq_thumbs/${id}.jpg`,
    durationMs: 20_000 + n,
    url: `https://www.dumpert.nl/item/${id}`,
    playback: {
      type: 'hls',
      url: `https://media.dumpert.nl/dmp/media/video/${id}/index.m3u8`,
      mp4Url: `https://media.dumpert.nl/dmp/media/video/${id}/720.mp4`,
    },
    nsfw: n % 50 === 0,
  };
}

const media = (n: number) => (n % 3 === 0 ? dumpert(n) : youtube(n));

const user = (i: number) => ({
  id: `u${i}`,
  username: `lid.${i}`,
  displayName: `Lid ${i}`,
  avatarUrl: i % 2 ? `/files/avatar-${i}` : null,
  role: i === 0 ? 'owner' : i < 5 ? 'admin' : 'member',
  createdAt: T0 + i,
  disabled: i % 100 === 99,
});

function snapshot() {
  const users = Array.from({ length: 2000 }, (_, i) => user(i));
  const channels = Array.from({ length: 300 }, (_, i) => ({
    id: `c${i}`,
    name: `kanaal-${i}`,
    topic: `Onderwerp van kanaal ${i}`,
    position: i,
    createdBy: `u${i % 2000}`,
    createdAt: T0 + i,
  }));
  const stages = channels.map((c, s) => ({
    channelId: c.id,
    rev: s,
    current: { id: `q${s}-cur`, media: media(s * 1000), addedBy: 'u1', addedAt: T0, startMs: 0 },
    playback: { status: 'playing', positionMs: 1234.5, anchorMs: T0, rate: 1 },
    queue: Array.from({ length: 200 }, (_, q) => ({
      id: `q${s}-${q}`,
      media: media(s * 1000 + q + 1),
      addedBy: `u${q % 2000}`,
      addedAt: T0 + q,
      startMs: 0,
    })),
    updatedBy: 'u1',
    updatedAt: T0,
  }));
  return {
    me: { ...user(1), email: 'lid1@example.nl' },
    users,
    presence: users.map((u, i) => ({
      userId: u.id,
      online: i % 3 === 0,
      lastSeenAt: i % 3 ? T0 : null,
    })),
    channels,
    readStates: channels.map((c) => ({
      channelId: c.id,
      lastReadMessageId: null,
      unreadCount: 3,
      mentionCount: 0,
    })),
    voice: channels.slice(0, 20).map((c) => ({
      channelId: c.id,
      participants: [{ userId: 'u1', muted: false, deafened: false, joinedAt: T0 }],
    })),
    stages,
    watchers: channels.map((c) => ({ channelId: c.id, userIds: ['u1', 'u2'] })),
    meta: {
      name: 'De Kroeg',
      serverVersion: '0.6.0',
      protocol: 1,
      minClientVersion: '0.6.0',
      publicUrl: 'https://praat.example.nl',
      features: { youtubeSearch: true, youtubeComments: true, spotifyClientId: null, voice: true },
      serverTime: T0,
    },
    serverTime: T0,
  };
}

function messagePage() {
  const emoji = ['👍', '😂', '❤️', '🎉', '👀'];
  return {
    messages: Array.from({ length: 100 }, (_, i) => ({
      id: `01J${String(i).padStart(23, '0')}`,
      channelId: 'c1',
      authorId: `u${i % 40}`,
      kind: 'user',
      content: `Bericht ${i}: kijk dit eens https://youtu.be/${ytId(i)} en https://www.dumpert.nl/item/x @lid.${i % 40}`,
      system: null,
      attachments:
        i % 10 === 0
          ? [
              {
                id: `f${i}`,
                kind: 'image',
                name: 'kat.png',
                mime: 'image/png',
                size: 12345,
                url: `/files/f${i}`,
                thumbnailUrl: null,
                width: 640,
                height: 480,
                durationMs: null,
              },
            ]
          : [],
      embeds: [youtube(i), dumpert(i)],
      embedsPending: false,
      replyTo:
        i % 5 === 0
          ? {
              id: `01J${String(i - 1).padStart(23, '0')}`,
              authorId: 'u2',
              excerpt: 'eerder bericht',
              deleted: false,
            }
          : null,
      reactions: emoji.slice(0, i % 4).map((e, k) => ({
        emoji: e,
        count: k + 1,
        userIds: Array.from({ length: k + 1 }, (_, j) => `u${j}`),
      })),
      mentions: [`u${i % 40}`],
      createdAt: T0 + i,
      editedAt: null,
      updatedAt: T0 + i,
      deleted: false,
      nonce: null,
    })),
    hasMoreBefore: true,
    hasMoreAfter: false,
  };
}

function median(xs: number[]) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

function measure(label: string, schema: z.ZodType, value: unknown, runs: number) {
  const text = JSON.stringify(value);
  const check = parse(schema, JSON.parse(text));
  if (!check.ok)
    throw new Error(
      `${label}: fixture does not parse: ${JSON.stringify(check.issues.slice(0, 3))}`,
    );
  // Warm both paths so the JIT has settled before timing.
  for (let i = 0; i < 3; i++) parse(schema, JSON.parse(text));
  const jsonTimes: number[] = [];
  const validateTimes: number[] = [];
  for (let i = 0; i < runs; i++) {
    const a = performance.now();
    const obj = JSON.parse(text);
    const b = performance.now();
    const r = parse(schema, obj);
    const c = performance.now();
    if (!r.ok) throw new Error('parse failed');
    jsonTimes.push(b - a);
    validateTimes.push(c - b);
  }
  const j = median(jsonTimes);
  const v = median(validateTimes);
  console.log(
    `${label.padEnd(34)} ${(text.length / 1e6).toFixed(1).padStart(5)} MB  JSON.parse ${j.toFixed(1).padStart(7)} ms  validation ${v.toFixed(1).padStart(7)} ms  ratio ${(v / j).toFixed(2)}x`,
  );
  return v / j;
}

const runs = Number(process.env.RUNS ?? 15);
console.log(
  `median of ${runs} runs, node ${process.version}, ${jitless ? 'jitless (no eval)' : 'compiled parsers'}`,
);
const r1 = measure('ready snapshot (60,300 queue items)', ReadySnapshot, snapshot(), runs);
const r2 = measure(
  'message page (100, 2 embeds each)',
  MessagePage,
  messagePage(),
  Math.max(runs, 200),
);
const goal = 3;
console.log(
  `goal: validation under ${goal}x JSON.parse — ${r1 < goal && r2 < goal ? 'met' : 'NOT met'}`,
);

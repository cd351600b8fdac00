// What the client's core stores cost on the gateway path: applying a ready
// snapshot of 2,000 users and 300 channels, and applying 10,000 events of a
// realistic mix, each also measured from the frame text (parse and validation
// as the gateway client does it) to the stores.
import { readServiceFrame, type GatewayEvent, type ReadySnapshot } from '@jabberden/contract';
import { coreStores, type EventContext } from '../client/core/stores/index.ts';
import * as f from '@jabberden/contract/testing';

const USERS = 2000;
const CHANNELS = 300;
const EVENTS = 10_000;
const runs = Number(process.env.RUNS ?? 9);

const uid = (i: number) => `u${String(i).padStart(5, '0')}`;
const cid = (i: number) => `c${String(i).padStart(4, '0')}`;

function bigSnapshot(): ReadySnapshot {
  const users = Array.from({ length: USERS }, (_, i) =>
    f.user(uid(i), { displayName: `Lid nummer ${i}`, disabled: i % 97 === 0 }),
  );
  return f.snapshot({
    me: f.me(uid(0)),
    users,
    presence: users.map((u, i) => f.presence(u.id, i % 3 === 0)),
    channels: Array.from({ length: CHANNELS }, (_, i) =>
      f.channel(cid(i), { position: i, topic: `Onderwerp ${i}` }),
    ),
    readStates: Array.from({ length: CHANNELS }, (_, i) =>
      f.readState(cid(i), {
        lastReadMessageId: `m${String(i * 10).padStart(8, '0')}`,
        unreadCount: i % 5,
      }),
    ),
    voice: Array.from({ length: 20 }, (_, i) =>
      f.voiceRoom(cid(i), [uid(i * 5 + 1), uid(i * 5 + 2), uid(i * 5 + 3)]),
    ),
    stages: Array.from({ length: 40 }, (_, i) => f.playingStage(cid(i), 10, `q${i}`)),
    watchers: Array.from({ length: 40 }, (_, i) =>
      f.watchers(cid(i), [uid(i + 100), uid(i + 200)]),
    ),
  });
}

/** A seeded stream shaped like a busy evening: chatter, presence, voice and a few stage changes. */
function eventMix(): GatewayEvent[] {
  let seed = 42;
  const rnd = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  const pick = (n: number) => Math.floor(rnd() * n);
  const rev = new Map<string, number>();
  const out: GatewayEvent[] = [];
  for (let i = 0; i < EVENTS; i++) {
    const r = rnd();
    const channelId = cid(pick(30)); // most activity is in a few channels
    const userId = uid(pick(USERS));
    if (r < 0.3) {
      out.push({
        type: 'message.created',
        message: f.message(`m${String(10_000_000 + i).padStart(8, '0')}`, channelId, userId, {
          mentions: i % 20 === 0 ? [uid(0)] : [],
        }),
      });
    } else if (r < 0.45) out.push({ type: 'typing', channelId, userId });
    else if (r < 0.65)
      out.push({ type: 'presence.updated', presence: f.presence(userId, rnd() < 0.5) });
    else if (r < 0.72)
      out.push({
        type: 'voice.updated',
        voice: f.voiceRoom(channelId, [userId, uid(pick(USERS))]),
      });
    else if (r < 0.78) {
      out.push({
        type: 'read.updated',
        readState: f.readState(channelId, {
          lastReadMessageId: `m${String(10_000_000 + i).padStart(8, '0')}`,
        }),
      });
    } else if (r < 0.83)
      out.push({ type: 'user.updated', user: f.user(userId, { displayName: `Nieuwe naam ${i}` }) });
    else if (r < 0.87) {
      const next = (rev.get(channelId) ?? 10) + 1;
      rev.set(channelId, next);
      out.push({ type: 'stage.updated', stage: f.playingStage(channelId, next, `q${i}`) });
    } else if (r < 0.9)
      out.push({
        type: 'stage.watchers',
        watchers: f.watchers(channelId, rnd() < 0.2 ? [] : [userId]),
      });
    else if (r < 0.96) {
      out.push({
        type: 'reactions.updated',
        channelId,
        messageId: 'm00000001',
        reactions: [{ emoji: '👍', count: 1, userIds: [userId] }],
        updatedAt: f.T0 + i,
      });
    } else if (r < 0.98) out.push({ type: 'message.deleted', channelId, messageId: 'm00000001' });
    else if (r < 0.995)
      out.push({
        type: 'channel.upserted',
        channel: f.channel(channelId, { topic: `Nieuw ${i}` }),
      });
    else
      out.push({
        type: 'channels.reordered',
        ids: Array.from({ length: CHANNELS }, (_, k) => cid((k + i) % CHANNELS)),
      });
  }
  return out;
}

const context: EventContext = { meId: uid(0), isReading: (c) => c === cid(0) };

function applyReady(snapshot: ReadySnapshot) {
  for (const store of coreStores()) store.applyReady?.(snapshot);
}
function applyEvent(event: GatewayEvent) {
  for (const store of coreStores()) store.applyEvent?.(event, context);
}
function median(xs: number[]) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

const snapshot = bigSnapshot();
const snapshotText = JSON.stringify({ op: 'ready', ready: snapshot });
const events = eventMix();
const eventTexts = events.map((event) => JSON.stringify({ op: 'event', event }));
for (const t of [snapshotText, ...eventTexts.slice(0, 50)]) {
  if (readServiceFrame(t) === null)
    throw new Error(`fixture frame does not validate: ${t.slice(0, 200)}`);
}

const readyTimes: number[] = [];
const readyFromText: number[] = [];
const eventTimes: number[] = [];
const eventFromText: number[] = [];
for (let run = 0; run < runs + 2; run++) {
  const a = performance.now();
  applyReady(snapshot);
  const b = performance.now();
  for (const e of events) applyEvent(e);
  const c = performance.now();

  const d = performance.now();
  const frame = readServiceFrame(snapshotText);
  if (frame?.op !== 'ready') throw new Error('snapshot frame lost');
  applyReady(frame.ready);
  const e = performance.now();
  for (const t of eventTexts) {
    const fr = readServiceFrame(t);
    if (fr?.op === 'event') applyEvent(fr.event);
  }
  const g = performance.now();
  if (run < 2) continue; // warm-up
  readyTimes.push(b - a);
  eventTimes.push(c - b);
  readyFromText.push(e - d);
  eventFromText.push(g - e);
}

const mb = (snapshotText.length / 1e6).toFixed(1);
const perSecond = (ms: number) => Math.round(EVENTS / (ms / 1000)).toLocaleString('en-US');
console.log(`median of ${runs} runs, node ${process.version}`);
console.log(
  `ready snapshot (${USERS} users, ${CHANNELS} channels)   apply ${median(readyTimes).toFixed(2).padStart(7)} ms   from ${mb} MB text ${median(readyFromText).toFixed(1).padStart(7)} ms`,
);
console.log(
  `${EVENTS} events (mixed)                     apply ${median(eventTimes).toFixed(1).padStart(7)} ms = ${perSecond(median(eventTimes))} events/s   from text ${median(eventFromText).toFixed(1)} ms = ${perSecond(median(eventFromText))} events/s`,
);

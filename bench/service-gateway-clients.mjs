// One worker thread of the gateway benchmark: `count` gateway clients that note
// when each message.created event arrived, on the clock the poster uses too.
import { parentPort, workerData } from 'node:worker_threads';
import WebSocket from 'ws';
import { readSettings } from '../scripts/settings.mjs';

const clock = () => performance.timeOrigin + performance.now();
const { gateway, token, count } = workerData;
// The build's own version, which the service takes as its minimum.
const clientVersion = readSettings().JABBERDEN_VERSION;
const delivered = [];

const sockets = await Promise.all(
  Array.from(
    { length: count },
    () =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(gateway);
        ws.on('error', reject);
        ws.on('open', () => ws.send(JSON.stringify({ op: 'identify', token, clientVersion })));
        ws.on('message', (data) => {
          const at = clock();
          const frame = JSON.parse(data.toString());
          if (frame.op === 'ready') resolve(ws);
          else if (
            frame.op === 'event' &&
            frame.event?.type === 'message.created' &&
            frame.event.message?.nonce
          ) {
            delivered.push([frame.event.message.nonce, at]);
          }
        });
      }),
  ),
);
// Keep every connection inside the service's idle time.
const pings = setInterval(() => {
  for (const ws of sockets) ws.send(JSON.stringify({ op: 'ping', t: Date.now() }));
}, 5000);
parentPort.postMessage({ kind: 'ready' });
parentPort.once('message', () => {
  clearInterval(pings);
  for (const ws of sockets) ws.close(1000);
  parentPort.postMessage({ kind: 'done', delivered });
});

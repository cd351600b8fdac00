import type { FastifyInstance, FastifyReply } from 'fastify';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
  '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg',
  '.wav': 'audio/wav',
  '.txt': 'text/plain; charset=utf-8',
};

export interface PageSettings {
  /** hosts of the content-security policy, from the build settings */
  youtubeImageDomain: string;
  dumpertDomain: string;
  dumpertMediaHost: string;
  soundcloudMediaDomain: string;
  spotifyImageDomains: string[];
  spotifyApiOrigin: string;
  spotifyAccountsOrigin: string;
}

/** The policy of the served page: its own origin plus the media hosts it shows. */
export function pageCsp(s: PageSettings): string {
  const wild = (d: string) => `https://${d} https://*.${d}`;
  const images = [
    s.youtubeImageDomain,
    s.dumpertDomain,
    s.soundcloudMediaDomain,
    ...s.spotifyImageDomains,
  ].map(wild);
  return [
    "default-src 'self'",
    "script-src 'self' 'wasm-unsafe-eval'",
    "style-src 'self' 'unsafe-inline'",
    `img-src 'self' data: blob: ${images.join(' ')}`,
    `media-src 'self' blob: ${s.dumpertMediaHost} ${wild(s.soundcloudMediaDomain)}`,
    `connect-src 'self' ${s.spotifyApiOrigin} ${s.spotifyAccountsOrigin} ${s.dumpertMediaHost}`,
    "font-src 'self' data:",
    "worker-src 'self' blob:",
    "frame-src 'self' https://open.spotify.com https://w.soundcloud.com https://www.youtube-nocookie.com https://www.youtube.com",
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'self'",
    "frame-ancestors 'none'",
  ].join('; ');
}

const MISSING_CLIENT = `<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Jabberden</title></head>
<body style="background:#0b0b0b;color:#ddd;font-family:sans-serif">
<p>De client is nog niet gebouwd. Draai <code>make client</code> en laad deze pagina opnieuw.</p>
</body></html>`;

/**
 * Serves the built browser client. Paths that are not files (the client's own
 * screens such as /uitnodiging/{code} and /herstel) get index.html, so the
 * client can take over.
 */
export function registerClientPages(app: FastifyInstance, distDir: string, csp: string): void {
  const root = resolve(distDir);

  const sendIndex = (reply: FastifyReply) => {
    const index = join(root, 'index.html');
    reply.header('Content-Security-Policy', csp);
    reply.header('Cache-Control', 'no-cache');
    reply.header('X-Content-Type-Options', 'nosniff');
    reply.header('Referrer-Policy', 'no-referrer');
    if (!existsSync(index))
      return reply.code(503).type('text/html; charset=utf-8').send(MISSING_CLIENT);
    return reply.type('text/html; charset=utf-8').send(createReadStream(index));
  };

  const serve = async (path: string, reply: FastifyReply) => {
    let decoded: string;
    try {
      decoded = decodeURIComponent(path);
    } catch {
      return sendIndex(reply);
    }
    const file = normalize(join(root, decoded));
    // Anything that would leave the client folder is not a file of the client.
    if (decoded.includes('\0') || (file !== root && !file.startsWith(root + sep)))
      return sendIndex(reply);
    let isFile = false;
    try {
      isFile = statSync(file).isFile();
    } catch {
      isFile = false;
    }
    if (!isFile || file === join(root, 'index.html')) return sendIndex(reply);
    const type = TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream';
    reply.header('X-Content-Type-Options', 'nosniff');
    reply.header(
      'Cache-Control',
      decoded.startsWith('/assets/') ? 'public, max-age=31536000, immutable' : 'no-cache',
    );
    if (type.startsWith('text/html') || type === 'image/svg+xml')
      reply.header('Content-Security-Policy', csp);
    return reply.type(type).send(createReadStream(file));
  };

  app.get('/', async (_request, reply) => sendIndex(reply));
  app.get('/*', async (request, reply) => {
    const path = request.url.split('?')[0] ?? '/';
    // Unknown API paths are API failures, never the page; so are player pages not served yet.
    if (
      path === '/api' ||
      path.startsWith('/api/') ||
      path === '/gateway' ||
      path.startsWith('/files/') ||
      path.startsWith('/embed/')
    ) {
      return reply.callNotFound();
    }
    return serve(path, reply);
  });
}

// The player pages the client frames for YouTube and SoundCloud items. Each page runs the
// provider's own player and talks to the client only through window messages; the page's
// script is one file for both providers, told which one it drives by the page.
import { hostSettings, sourceIdRules, YoutubeSourceId } from '@jabberden/contract';
import type { FastifyInstance, FastifyReply } from 'fastify';
import { readFileSync } from 'node:fs';

export type EmbedProvider = 'youtube' | 'soundcloud';
export const EMBED_PROVIDERS: readonly EmbedProvider[] = ['youtube', 'soundcloud'];

export interface EmbedPageOptions {
  /**
   * Page origins besides the service's own that may frame the pages and talk to them:
   * the desktop host's page and the configured extra client origins.
   */
  clientOrigins: readonly string[];
}

/** What a page is told about its provider: where the provider's script and frames live. */
export interface ProviderSettings {
  provider: EmbedProvider;
  title: string;
  /** the provider's player script */
  scriptUrl: string;
  /** the origin of the provider's player frame */
  frameOrigin: string;
  /** the address a track is loaded by, with the id appended (SoundCloud only) */
  trackBase: string | null;
  /** the source id rule, as the pattern's source */
  idPattern: string;
}

export function providerSettings(provider: EmbedProvider): ProviderSettings {
  const h = hostSettings();
  if (provider === 'youtube') {
    const origin = `https://www.${h.youtubeDomain}`;
    return {
      provider,
      title: 'YouTube-speler',
      scriptUrl: `${origin}/iframe_api`,
      frameOrigin: origin,
      trackBase: null,
      idPattern: sourceIdRules.youtube.source,
    };
  }
  const origin = `https://w.${h.soundcloudDomain}`;
  return {
    provider,
    title: 'SoundCloud-speler',
    scriptUrl: `${origin}/player/api.js`,
    frameOrigin: origin,
    // The same track address the stage's SoundCloud items play by.
    trackBase: `https://api.${h.soundcloudDomain}/tracks/`,
    idPattern: sourceIdRules.soundcloud.source,
  };
}

/** The policy of a player page: the provider's script and frame, framed only by our clients. */
export function embedCsp(p: ProviderSettings, clientOrigins: readonly string[]): string {
  return [
    "default-src 'none'",
    `script-src 'self' ${p.frameOrigin}`,
    "style-src 'unsafe-inline'",
    `frame-src ${p.frameOrigin}`,
    "img-src 'self' data:",
    "base-uri 'none'",
    "form-action 'none'",
    `frame-ancestors 'self' ${clientOrigins.join(' ')}`.trimEnd(),
  ].join('; ');
}

/** JSON that can stand inside a script element: nothing in it can close the element. */
function scriptJson(value: unknown): string {
  return JSON.stringify(value)
    .replace(/</g, '\\u003c')
    .replace(/>/g, '\\u003e')
    .replace(/&/g, '\\u0026')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

const escapeHtml = (s: string) =>
  s.replace(
    /[&<>"']/g,
    (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!,
  );

export interface PageConfig extends ProviderSettings {
  /** origins whose frames may drive the page, besides the page's own */
  parentOrigins: string[];
  /** an item to show at once, from the address */
  initialId: string | null;
}

export function embedHtml(config: PageConfig): string {
  return `<!doctype html>
<html lang="nl">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(config.title)}</title>
<style>html,body{margin:0;height:100%;overflow:hidden;background:#000}#player,#player iframe,iframe#player{position:absolute;top:0;left:0;width:100%;height:100%;border:0}</style>
</head>
<body>
<div id="player"></div>
<script type="application/json" id="embed-config">${scriptJson(config)}</script>
<script src="/embed/player.js"></script>
</body>
</html>
`;
}

const badIdText: Record<EmbedProvider, string> = {
  youtube: YoutubeSourceId.safeParse('').error?.issues[0]?.message ?? 'Geen geldig youtube-id',
  soundcloud: 'Geen geldig SoundCloud-nummer',
};

function refusal(reply: FastifyReply, csp: string, text: string) {
  reply.header('Content-Security-Policy', csp);
  reply.header('Cache-Control', 'no-store');
  return reply
    .code(400)
    .type('text/html; charset=utf-8')
    .send(
      `<!doctype html><html lang="nl"><head><meta charset="utf-8"><title>Speler</title></head><body><p>${escapeHtml(text)}</p></body></html>\n`,
    );
}

/** The item an address names (`?id=`), null without one, or a refusal text. */
export function initialIdOf(
  provider: EmbedProvider,
  query: Record<string, unknown>,
): { ok: true; id: string | null } | { ok: false; text: string } {
  const id = query.id;
  if (id === undefined) return { ok: true, id: null };
  if (typeof id !== 'string' || !sourceIdRules[provider].test(id))
    return { ok: false, text: badIdText[provider] };
  return { ok: true, id };
}

const script = readFileSync(new URL('./player.js', import.meta.url), 'utf8');

export function registerEmbedPages(app: FastifyInstance, options: EmbedPageOptions): void {
  const clientOrigins = [...new Set(options.clientOrigins)];
  for (const provider of EMBED_PROVIDERS) {
    app.get(`/embed/${provider}`, async (request, reply) => {
      // Read per request: the host settings are configured once the service starts.
      const settings = providerSettings(provider);
      const csp = embedCsp(settings, clientOrigins);
      const initial = initialIdOf(provider, request.query as Record<string, unknown>);
      if (!initial.ok) return refusal(reply, csp, initial.text);
      reply.header('Content-Security-Policy', csp);
      reply.header('Cache-Control', 'no-cache');
      // The providers' players want to know which site embeds them; the origin is enough.
      reply.header('Referrer-Policy', 'strict-origin-when-cross-origin');
      return reply
        .type('text/html; charset=utf-8')
        .send(embedHtml({ ...settings, parentOrigins: clientOrigins, initialId: initial.id }));
    });
  }
  app.get('/embed/player.js', async (_request, reply) => {
    reply.header('Cache-Control', 'no-cache');
    return reply.type('text/javascript; charset=utf-8').send(script);
  });
}

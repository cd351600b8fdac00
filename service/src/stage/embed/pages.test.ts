import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, startTestService, type TestService } from '../../../tests/helpers.ts';
import { embedHtml, providerSettings } from './pages.ts';

let s: TestService;
beforeAll(async () => {
  s = await startTestService({ allowOrigins: ['http://127.0.0.1:5173'] });
});
afterAll(async () => {
  await s.stop();
});

const directives = (csp: string | null) =>
  new Map(
    (csp ?? '').split(';').map((d) => {
      const [name, ...values] = d.trim().split(/\s+/);
      return [name!, values] as const;
    }),
  );

const configOf = (html: string) => {
  const m = /<script type="application\/json" id="embed-config">([^<]*)<\/script>/.exec(html);
  if (!m) throw new Error('no page settings in the page');
  return JSON.parse(m[1]!) as Record<string, unknown>;
};

describe('the player pages', () => {
  it.each([
    ['youtube', 'YouTube-speler', 'https://www.youtube.com', 'https://www.youtube.com/iframe_api'],
    [
      'soundcloud',
      'SoundCloud-speler',
      'https://w.soundcloud.com',
      'https://w.soundcloud.com/player/api.js',
    ],
  ])(
    '/embed/%s runs the provider player, framed only by our clients',
    async (provider, title, frameOrigin, scriptUrl) => {
      const res = await fetch(`${s.url}/embed/${provider}`);
      expect(res.status).toBe(200);
      expect(res.headers.get('content-type')).toMatch(/^text\/html/);
      expect(res.headers.get('x-content-type-options')).toBe('nosniff');
      // The provider's player must learn which site embeds it; the origin is all it gets.
      expect(res.headers.get('referrer-policy')).toBe('strict-origin-when-cross-origin');
      const csp = directives(res.headers.get('content-security-policy'));
      expect(csp.get('default-src')).toEqual(["'none'"]);
      expect(csp.get('script-src')).toEqual(["'self'", frameOrigin]);
      expect(csp.get('frame-src')).toEqual([frameOrigin]);
      expect(csp.get('frame-ancestors')).toEqual([
        "'self'",
        'jabberden-app://localhost',
        'http://127.0.0.1:5173',
      ]);
      const html = await res.text();
      expect(html).toContain(`<title>${title}</title>`);
      expect(html).toContain('<script src="/embed/player.js"></script>');
      // No inline script runs: the settings are data, not code.
      expect(html.match(/<script(?![^>]*(src=|type="application\/json"))/g)).toBeNull();
      expect(configOf(html)).toMatchObject({
        provider,
        scriptUrl,
        frameOrigin,
        parentOrigins: ['jabberden-app://localhost', 'http://127.0.0.1:5173'],
        initialId: null,
      });
    },
  );

  it('serves the page script as script that cannot be sniffed into anything else', async () => {
    const res = await fetch(`${s.url}/embed/player.js`);
    expect(res.status).toBe(200);
    expect(res.headers.get('content-type')).toMatch(/^text\/javascript/);
    expect(res.headers.get('x-content-type-options')).toBe('nosniff');
    expect(await res.text()).toContain("addEventListener('message'");
  });

  it.each([
    ['youtube', 'dQw4w9WgXcQ'],
    ['youtube', 'a-b_c-d_e-f'],
    ['soundcloud', '1'],
    ['soundcloud', '12345678901234567890'],
  ])('/embed/%s?id=%s names the item to show', async (provider, id) => {
    const res = await fetch(`${s.url}/embed/${provider}?id=${encodeURIComponent(id)}`);
    expect(res.status).toBe(200);
    expect(configOf(await res.text()).initialId).toBe(id);
  });

  it.each([
    ['youtube', 'dQw4w9WgXc', 'Geen geldig youtube-id'],
    ['youtube', 'dQw4w9WgXcQQ', 'Geen geldig youtube-id'],
    ['youtube', '<script>x()', 'Geen geldig youtube-id'],
    ['youtube', 'dQw4w9WgXc"', 'Geen geldig youtube-id'],
    ['soundcloud', '123456789012345678901', 'Geen geldig SoundCloud-nummer'],
    ['soundcloud', '12a', 'Geen geldig SoundCloud-nummer'],
    ['soundcloud', '', 'Geen geldig SoundCloud-nummer'],
  ])('/embed/%s?id=%j is refused', async (provider, id, text) => {
    const res = await fetch(`${s.url}/embed/${provider}?id=${encodeURIComponent(id)}`);
    expect(res.status).toBe(400);
    const html = await res.text();
    expect(html).toContain(text);
    expect(html).not.toContain(id || 'embed-config');
    expect(res.headers.get('content-security-policy')).toMatch(/frame-ancestors 'self'/);
  });

  it('refuses an id given twice', async () => {
    const res = await fetch(`${s.url}/embed/youtube?id=dQw4w9WgXcQ&id=dQw4w9WgXcQ`);
    expect(res.status).toBe(400);
  });

  it('never puts other parts of the address into the page', async () => {
    const hostile = '</script><script>alert(1)</script>';
    const res = await fetch(
      `${s.url}/embed/youtube?id=dQw4w9WgXcQ&x=${encodeURIComponent(hostile)}&${encodeURIComponent(hostile)}=1`,
    );
    expect(res.status).toBe(200);
    const html = await res.text();
    expect(html).not.toContain('alert');
  });

  it('answers other player paths as an unknown address', async () => {
    for (const path of ['/embed/spotify', '/embed/', '/embed/youtube/extra']) {
      const res = await call(s.url, 'GET', path);
      expect([res.status, res.body.error.code], path).toEqual([404, 'not_found']);
    }
  });
});

describe('a page framed by a configured origin only', () => {
  it('names no extra origin when none is configured', async () => {
    const plain = await startTestService();
    try {
      const res = await fetch(`${plain.url}/embed/soundcloud`);
      expect(directives(res.headers.get('content-security-policy')).get('frame-ancestors')).toEqual(
        ["'self'", 'jabberden-app://localhost'],
      );
    } finally {
      await plain.stop();
    }
  });
});

describe('the page settings in the page', () => {
  it('stay data whatever text they hold', () => {
    const hostile = '</script><script>alert(1)</script><!-- \u2028 & "';
    const html = embedHtml({
      ...providerSettings('youtube'),
      title: hostile,
      parentOrigins: [hostile],
      initialId: hostile,
    });
    expect(html).not.toContain('<script>alert');
    expect(html.match(/<\/script>/g)).toHaveLength(2);
    const config = configOf(html);
    expect([config.initialId, config.parentOrigins]).toEqual([hostile, [hostile]]);
    expect(html).toContain('<title>&lt;/script&gt;&lt;script&gt;alert(1)');
  });
});

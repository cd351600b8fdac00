import { describe, expect, it, vi } from 'vitest';
import { soundLoader } from './load.ts';

describe('loading a sound', () => {
  const decoded = { length: 1, numberOfChannels: 1, duration: 1 };
  const setup = (response: Response) => {
    const fetch = vi.fn(async () => response);
    const decode = vi.fn(async () => decoded);
    const load = soundLoader({ resolve: (u) => `https://chat.example.nl${u}`, fetch, decode });
    return { fetch, decode, load };
  };

  it('fetches the address under the service origin without credentials and decodes it', async () => {
    const t = setup(new Response(new Uint8Array([1, 2, 3])));
    expect(await t.load('/files/a.ogg')).toBe(decoded);
    expect(t.fetch).toHaveBeenCalledWith(
      'https://chat.example.nl/files/a.ogg',
      expect.objectContaining({ credentials: 'omit' }),
    );
    expect(t.decode).toHaveBeenCalledTimes(1);
  });

  it('fails on a status other than success', async () => {
    const t = setup(new Response('gone', { status: 404 }));
    await expect(t.load('/files/a.ogg')).rejects.toThrow('sound 404');
    expect(t.decode).not.toHaveBeenCalled();
  });

  it('does not fetch an address the origin rule refuses', async () => {
    const fetch = vi.fn();
    const load = soundLoader({ resolve: () => 'about:blank', fetch, decode: vi.fn() });
    await expect(load('javascript:alert(1)')).rejects.toThrow();
    expect(fetch).not.toHaveBeenCalled();
  });
});

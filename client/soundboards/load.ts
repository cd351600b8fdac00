import type { DecodedSound } from './cache.ts';

// Fetching and decoding one sound file.

export const LOAD_TIMEOUT_MS = 20_000;

export interface LoaderDeps<S extends DecodedSound> {
  /** The address to fetch: the sound's url made absolute under the service origin. */
  resolve(url: string): string;
  fetch: typeof globalThis.fetch;
  decode(bytes: ArrayBuffer): Promise<S>;
}

/** A loader for the cache; the file is fetched without credentials and given 20 s. */
export function soundLoader<S extends DecodedSound>(deps: LoaderDeps<S>) {
  return async (url: string): Promise<S> => {
    const address = deps.resolve(url);
    if (address === 'about:blank') throw new Error('sound address refused');
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), LOAD_TIMEOUT_MS);
    try {
      const response = await deps.fetch(address, { credentials: 'omit', signal: abort.signal });
      if (!response.ok) throw new Error(`sound ${response.status}`);
      return await deps.decode(await response.arrayBuffer());
    } finally {
      clearTimeout(timer);
    }
  };
}

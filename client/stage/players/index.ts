import type { PlayerKind, PlaybackType } from '../player.ts';
import { ElementPlayer } from './element.ts';
import { EmbeddedPlayer } from './embedded.ts';
import { loadHls } from './hls.ts';
import type { EmbedProvider } from './messages.ts';
import type { SourceEnv } from './sources.ts';

// The player kinds of this client: one element kind for streams and files (so a file
// after a stream keeps the same element), and one embedded kind per player page.

export interface PlayerKindsDeps {
  env: () => Omit<SourceEnv, 'nativeHls'>;
  /** The service's origin, where the player pages are. */
  serviceOrigin: () => string;
}

export const EMBED_PATHS: Record<EmbedProvider, string> = {
  youtube: '/embed/youtube',
  soundcloud: '/embed/soundcloud',
};

export function playerKinds(deps: PlayerKindsDeps): [PlaybackType, PlayerKind][] {
  const element: PlayerKind = {
    name: 'element',
    create: () => new ElementPlayer({ env: deps.env, hls: loadHls }),
  };
  const embedded = (provider: EmbedProvider): PlayerKind => ({
    name: provider,
    create: () =>
      new EmbeddedPlayer({
        provider,
        pageUrl: new URL(EMBED_PATHS[provider], deps.serviceOrigin()).toString(),
      }),
  });
  return [
    ['hls', element],
    ['file', element],
    ['youtube', embedded('youtube')],
    ['soundcloud', embedded('soundcloud')],
  ];
}

export { classifyPaste, mediaRequestOf, requestOfResolution, RESOLVE_FRESH_MS } from './resolve.ts';
export type { PasteClass } from './resolve.ts';
export { PLAYER_TEXTS, RESOLVE_TEXTS, STAGE_ERROR_TITLES } from './texts.ts';
export { useResolvedLink } from './useResolvedLink.ts';

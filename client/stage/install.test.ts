import { expect, it } from 'vitest';
import { modules } from '../core/modules/registry.tsx';
import { installStage } from './install.ts';
import { Background } from './module.tsx';
import { playerRegistry } from './seams.ts';

it('plugs the stage module and registers one player kind per kind of player', () => {
  installStage();
  expect(modules.stage.Background).toBe(Background);
  const lookup = playerRegistry.lookup;
  // Streams and files share the element, so a file after a stream keeps its element.
  expect(lookup('hls')).toBe(lookup('file'));
  expect(
    new Set([lookup('hls')?.name, lookup('youtube')?.name, lookup('soundcloud')?.name]).size,
  ).toBe(3);
  // Spotify comes with the member's own Spotify link, not from here.
  expect(lookup('spotify')).toBeNull();
});

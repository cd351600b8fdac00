import type { Channel } from '@jabberden/contract';
import { orderedChannels } from '../../core/stores/index.ts';

// Where the signed-in routes lead: `/` on to a channel, `/c/{id}` to its room.

export type RootView =
  { kind: 'open'; channelId: string } | { kind: 'loading' } | { kind: 'empty' };

const has = (channels: Readonly<Record<string, Channel>>, id: string) =>
  Object.hasOwn(channels, id);

/** `/` opens the last channel if it still exists, else the first in order (replacing the entry). */
export function rootView(
  channels: Readonly<Record<string, Channel>>,
  lastChannelId: string | null,
  synced: boolean,
): RootView {
  if (lastChannelId !== null && has(channels, lastChannelId))
    return { kind: 'open', channelId: lastChannelId };
  const first = orderedChannels({ ...channels })[0];
  if (first) return { kind: 'open', channelId: first.id };
  return synced ? { kind: 'empty' } : { kind: 'loading' };
}

export type ChannelRouteView =
  { kind: 'room'; channel: Channel } | { kind: 'loading' } | { kind: 'missing' };

export function channelRouteView(
  channels: Readonly<Record<string, Channel>>,
  channelId: string,
  synced: boolean,
): ChannelRouteView {
  if (has(channels, channelId)) return { kind: 'room', channel: channels[channelId]! };
  return synced ? { kind: 'missing' } : { kind: 'loading' };
}

export const NO_CHANNELS = {
  title: 'Nog geen kanalen',
  text: 'Maak een kanaal om te chatten, te praten en samen te kijken.',
  action: 'Eerste kanaal maken',
} as const;

/** Its action replaces the route with `/`. */
export const MISSING_CHANNEL = {
  title: 'Dit kanaal is er niet (meer)',
  text: 'Misschien is het verwijderd, of klopt de link niet.',
  action: 'Naar een kanaal dat er wel is',
} as const;

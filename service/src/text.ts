// Message text rules the service applies: who is mentioned, which links become embeds.
import type { MediaItem } from '@jabberden/contract';
import type { UserRow } from './storage/types.ts';

/** Ids of the members the text mentions (each once, in text order). */
export function mentionedUserIds(_content: string, _users: UserRow[]): string[] {
  return [];
}

export function hasEmbeddableLinks(content: string): boolean {
  return embedsFor(content).length > 0;
}

/** Media items for the recognised links of a text, built from the links alone. */
export function embedsFor(_content: string): MediaItem[] {
  return [];
}

// Message text rules the service applies: who is mentioned, which links become embeds.
import {
  extractLinks,
  hostSettings,
  mentionCandidates,
  MediaItem,
  type RecognisedLink,
} from '@jabberden/contract';
import type { UserRow } from './storage/types.ts';

/** Ids of the members the text mentions, each once, in text order; the first candidate that names a member wins. */
export function mentionedUserIds(
  content: string,
  users: Pick<UserRow, 'id' | 'username'>[],
): string[] {
  const byName = new Map(users.map((u) => [u.username, u.id]));
  const ids: string[] = [];
  for (const candidates of mentionCandidates(content)) {
    const id = candidates.map((c) => byName.get(c)).find((v) => v !== undefined);
    if (id !== undefined && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

export function hasEmbeddableLinks(content: string): boolean {
  return extractLinks(content).length > 0;
}

/**
 * A media item from a recognised link alone, without asking the provider: what
 * the address itself tells (source, id, page, how to play it). Titles and
 * durations stay unknown. Dumpert and SoundCloud links need the provider to
 * find their media, so they yield nothing here.
 */
export function itemFromLink(link: RecognisedLink): MediaItem | null {
  let item: unknown = null;
  if (link.provider === 'youtube') {
    item = {
      source: 'youtube',
      sourceId: link.sourceId,
      kind: 'video',
      title: '',
      subtitle: null,
      thumbnailUrl: `https://i.${hostSettings().youtubeImageDomain}/vi/${link.sourceId}/hqdefault.jpg`,
      durationMs: null,
      url: link.url,
      playback: { type: 'youtube', videoId: link.sourceId },
      nsfw: false,
    };
  } else if (link.provider === 'spotify') {
    item = {
      source: 'spotify',
      sourceId: link.sourceId,
      kind: 'audio',
      title: '',
      subtitle: null,
      thumbnailUrl: null,
      durationMs: null,
      url: link.url,
      playback: { type: 'spotify', uri: `spotify:track:${link.sourceId}` },
      nsfw: false,
    };
  }
  const parsed = MediaItem.safeParse(item);
  return parsed.success ? parsed.data : null;
}

/** Media items for the recognised links of a text (at most the embed limit). */
export function embedsFor(content: string): MediaItem[] {
  return extractLinks(content)
    .map(itemFromLink)
    .filter((m): m is MediaItem => m !== null);
}

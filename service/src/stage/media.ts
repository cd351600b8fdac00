// What a media request becomes on the stage. It is built from what the request itself tells
// (the source id, and for Spotify the track's details the client sent), or taken as it last
// played here; only a Dumpert item is looked up, since its stream is known only to Dumpert.
import { hostSettings, MediaItem, type MediaRequest } from '@jabberden/contract';
import type { DumpertLookup } from '../dumpert/lookup.ts';

/**
 * The media item of a request, looking a Dumpert item up when a lookup is given; the item as
 * it last played here stands in when Dumpert does not answer. Null: it cannot be played.
 */
export async function mediaForRequest(
  req: MediaRequest,
  known: MediaItem | null,
  dumpert: DumpertLookup | null,
): Promise<MediaItem | null> {
  if (req.source === 'dumpert' && dumpert) {
    try {
      const found = await dumpert.item(req.sourceId);
      if (found) return found;
    } catch {
      // Dumpert is unreachable or answered nonsense: what played here before still plays.
    }
  }
  return mediaFromRequest(req, known);
}

/** The media item of a request; null when it cannot be played from what is known here. */
export function mediaFromRequest(req: MediaRequest, known: MediaItem | null): MediaItem | null {
  const h = hostSettings();
  let item: unknown = null;
  if (req.source === 'spotify' && req.meta) {
    // The client's details are the freshest; the track id alone decides how it plays.
    item = {
      source: 'spotify',
      sourceId: req.sourceId,
      kind: 'audio',
      title: req.meta.title,
      subtitle: req.meta.subtitle,
      thumbnailUrl: req.meta.thumbnailUrl,
      durationMs: req.meta.durationMs,
      url: `https://${h.spotifyOpenHost}/track/${req.sourceId}`,
      playback: { type: 'spotify', uri: `spotify:track:${req.sourceId}` },
      nsfw: false,
    };
  } else if (known && known.source === req.source && known.sourceId === req.sourceId) {
    item = known;
  } else if (req.source === 'youtube') {
    item = {
      source: 'youtube',
      sourceId: req.sourceId,
      kind: 'video',
      title: '',
      subtitle: null,
      thumbnailUrl: `https://i.${h.youtubeImageDomain}/vi/${req.sourceId}/hqdefault.jpg`,
      durationMs: null,
      url: `https://www.${h.youtubeDomain}/watch?v=${req.sourceId}`,
      playback: { type: 'youtube', videoId: req.sourceId },
      nsfw: false,
    };
  } else if (req.source === 'soundcloud') {
    // The numeric id names the track in SoundCloud's API; its page address is not known
    // without asking SoundCloud, so the API address stands in for it.
    const trackUrl = `https://api.${h.soundcloudDomain}/tracks/${req.sourceId}`;
    item = {
      source: 'soundcloud',
      sourceId: req.sourceId,
      kind: 'audio',
      title: '',
      subtitle: null,
      thumbnailUrl: null,
      durationMs: null,
      url: trackUrl,
      playback: { type: 'soundcloud', trackUrl },
      nsfw: false,
    };
  }
  // A Dumpert item's stream address comes from Dumpert itself (`mediaForRequest`).
  const parsed = MediaItem.safeParse(item);
  return parsed.success ? parsed.data : null;
}

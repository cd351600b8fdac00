import {
  extractLinks,
  MediaRequest,
  permissionRules,
  type Actor,
  type MediaItem,
  type Message,
} from '@jabberden/contract';

// Link cards and row actions: what a card may put on the stage, and what a member may do with a row.

export const SOURCE_NAMES: Record<MediaItem['source'], string> = {
  dumpert: 'Dumpert',
  youtube: 'YouTube',
  soundcloud: 'SoundCloud',
  spotify: 'Spotify',
};

/** How many links of the message text are read for a YouTube start time. */
const LINKS_READ = 10;

const valid = (request: unknown): MediaRequest | null => {
  const parsed = MediaRequest.safeParse(request);
  return parsed.success ? parsed.data : null;
};

/** What a card asks the stage to play, or null when the media cannot go on the stage. */
export function mediaRequestOf(media: MediaItem, content: string): MediaRequest | null {
  const base = { source: media.source, sourceId: media.sourceId };
  if (media.source === 'youtube') {
    const link = extractLinks(content, LINKS_READ).find(
      (l) => l.provider === 'youtube' && l.sourceId === media.sourceId,
    );
    const startMs = link?.provider === 'youtube' ? link.startMs : null;
    // A start time the stage refuses still leaves the video itself playable.
    return (startMs !== null && valid({ ...base, startMs })) || valid(base);
  }
  if (media.source === 'spotify') {
    if (media.durationMs === null) return null;
    const meta = {
      title: media.title,
      subtitle: media.subtitle,
      durationMs: media.durationMs,
      thumbnailUrl: media.thumbnailUrl,
    };
    // Only a Spotify image address travels along; any other cover is left out.
    return valid({ ...base, meta }) ?? valid({ ...base, meta: { ...meta, thumbnailUrl: null } });
  }
  return valid(base);
}

export interface RowActions {
  reply: boolean;
  edit: boolean;
  delete: boolean;
  copy: boolean;
}

const NONE: RowActions = { reply: false, edit: false, delete: false, copy: false };

/** What a member may do with a row: only stored members' messages that are not deleted have actions. */
export function rowActions(actor: Actor | null, message: Message, pending: boolean): RowActions {
  if (pending || message.deleted || message.kind !== 'user') return NONE;
  return {
    reply: true,
    edit: permissionRules.editMessage(actor, message),
    delete: permissionRules.deleteMessage(actor, message),
    copy: message.content.trim() !== '',
  };
}

/** A `user` message from somebody else, not deleted, that names the member. */
export const mentionsMember = (message: Message, meId: string | null): boolean =>
  meId !== null &&
  message.kind === 'user' &&
  !message.deleted &&
  message.authorId !== meId &&
  message.mentions.includes(meId);

export const DELETE_TITLE = 'Bericht verwijderen?';

export function deleteText(own: boolean, authorName: string): string {
  return own
    ? 'Het verdwijnt voor iedereen, met de bijlagen. Terughalen kan niet.'
    : `Het bericht van ${authorName} verdwijnt voor iedereen, met de bijlagen. Terughalen kan niet.`;
}

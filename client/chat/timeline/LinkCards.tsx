import type { MediaItem, Message, StageCommand } from '@jabberden/contract';
import { useState } from 'react';
import { failureText } from '../../core/api/index.ts';
import { Button } from '../../core/ui/Button.tsx';
import { Placeholder } from '../../core/ui/Placeholder.tsx';
import { toast } from '../../core/ui/toast/toasts.ts';
import { LINK_OPEN_FAILED } from '../markup/MessageMarkup.tsx';
import { useAssetUrl } from './Attachments.tsx';
import { useTimelineDeps } from './deps.ts';
import { formatDuration, UNTITLED } from './format.ts';
import { mediaRequestOf, SOURCE_NAMES } from './media.ts';

// The media a message links to, as cards that can put it on the channel's stage.

export function LinkCards({ message }: { message: Message }) {
  if (message.deleted) return null;
  if (message.embeds.length === 0)
    return message.embedsPending ? (
      <div className="tl-card tl-card-pending">
        <Placeholder label="Link wordt opgezocht" bars={2} />
      </div>
    ) : null;
  return (
    <div className="tl-cards">
      {message.embeds.map((media, i) => (
        <LinkCard key={`${media.source}:${media.sourceId}:${i}`} media={media} message={message} />
      ))}
    </div>
  );
}

function LinkCard({ media, message }: { media: MediaItem; message: Message }) {
  const deps = useTimelineDeps();
  const asset = useAssetUrl();
  const [busy, setBusy] = useState<'play' | 'add' | null>(null);
  const request = mediaRequestOf(media, message.content);
  const title = media.title.trim() === '' ? UNTITLED : media.title;

  const send = async (kind: 'play' | 'add') => {
    if (!request || busy) return;
    const command: StageCommand =
      kind === 'play'
        ? { type: 'play', media: request, clearQueue: false }
        : { type: 'add', items: [request], mode: 'last' };
    setBusy(kind);
    try {
      deps.acceptStage(await deps.stageCommand(message.channelId, command));
      toast.success({
        title: kind === 'play' ? `Op het podium: ${title}` : `Achteraan in de wachtrij: ${title}`,
      });
    } catch (error) {
      toast.error({ title: failureText(error) });
    } finally {
      setBusy(null);
    }
  };

  const openPage = () => {
    deps.openWebAddress(media.url).catch(() => toast.error({ title: LINK_OPEN_FAILED }));
  };

  const [thumbBroken, setThumbBroken] = useState(false);
  const thumb = media.thumbnailUrl === null || thumbBroken ? null : asset(media.thumbnailUrl);
  return (
    <article className="tl-card" aria-label={title}>
      {thumb !== null && thumb !== 'about:blank' && (
        <div className={media.nsfw ? 'tl-card-thumb tl-card-nsfw' : 'tl-card-thumb'}>
          <img src={thumb} alt="" loading="lazy" onError={() => setThumbBroken(true)} />
        </div>
      )}
      <div className="tl-card-body">
        <div className="tl-card-source">
          <span>{SOURCE_NAMES[media.source]}</span>
          {media.nsfw && <span className="tl-card-badge">NSFW</span>}
          {media.durationMs !== null && <span>{formatDuration(media.durationMs)}</span>}
        </div>
        <a
          className="tl-card-title"
          href={media.url}
          title={media.url}
          onClick={(event) => {
            // Never inside the client: the system browser opens it.
            event.preventDefault();
            openPage();
          }}
        >
          {title}
        </a>
        {media.subtitle && <div className="tl-card-subtitle">{media.subtitle}</div>}
        {request && (
          <div className="tl-card-buttons">
            <Button
              className="btn btn-primary btn-small"
              busy={busy === 'play'}
              disabled={busy !== null}
              onClick={() => void send('play')}
            >
              Speel nu af
            </Button>
            <Button
              className="btn btn-secondary btn-small"
              busy={busy === 'add'}
              disabled={busy !== null}
              onClick={() => void send('add')}
            >
              Achteraan
            </Button>
          </div>
        )}
      </div>
    </article>
  );
}

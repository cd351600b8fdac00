import * as Menu from '@radix-ui/react-dropdown-menu';
import type { MediaItem, MediaRequest } from '@jabberden/contract';
import { useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { resolveAssetUrl } from '../core/api/index.ts';
import { bridge } from '../core/bridge/index.ts';
import { useSession } from '../core/session/index.ts';
import { stagesStore } from '../core/stores/stages.ts';
import { failureMessage } from '../core/ui/failure.ts';
import { clockDuration, SOURCE_NAMES } from '../core/ui/media.ts';
import { toast } from '../core/ui/toast/toasts.ts';
import { addItems, playNow } from './actions.ts';
import { libraryStore } from './state.ts';

// An item as every tab shows it, with its menu: play now, next, last, onto a list, open.

export const requestOf = (media: MediaItem, startMs?: number | null): MediaRequest => ({
  source: media.source,
  sourceId: media.sourceId,
  ...(startMs ? { startMs: Math.round(startMs) } : {}),
});

/** The item's place on the channel's stage: "Speelt nu", "In de wachtrij" or nothing. */
function useStageMark(channelId: string | null, media: MediaItem): string | null {
  return useStore(stagesStore, (s) => {
    const stage = channelId === null ? undefined : s.stages[channelId];
    if (!stage) return null;
    const key = `${media.source}:${media.sourceId}`;
    const keyOf = (m: MediaItem) => `${m.source}:${m.sourceId}`;
    if (stage.current && keyOf(stage.current.media) === key) return 'Speelt nu';
    if (stage.queue.some((q) => keyOf(q.media) === key)) return 'In de wachtrij';
    return null;
  });
}

function openOn(media: MediaItem): void {
  bridge.openWebAddress(media.url).catch((error: unknown) => toast.error({ failure: error }));
}

export function ItemRow({
  media,
  channelId,
  meta,
  startMs,
  extra,
}: {
  media: MediaItem;
  channelId: string | null;
  meta?: string | null;
  startMs?: number | null;
  /** Menu items the tab adds after the shared ones. */
  extra?: ReactNode;
}) {
  const server = useSession((s) => s.server);
  const mark = useStageMark(channelId, media);
  const [broken, setBroken] = useState(false);
  const thumb = media.thumbnailUrl && !broken ? resolveAssetUrl(server, media.thumbnailUrl) : null;
  const duration = media.durationMs === null ? null : clockDuration(media.durationMs);
  const line = meta ?? media.subtitle ?? SOURCE_NAMES[media.source];
  const label = [media.title, line, duration, media.nsfw ? 'NSFW' : null]
    .filter(Boolean)
    .join(', ');
  const request = requestOf(media, startMs);
  const noChannel = channelId === null;
  return (
    <Menu.Root modal={false}>
      <Menu.Trigger asChild>
        <button type="button" className="lib-item" aria-label={label}>
          <span className={media.kind === 'audio' ? 'lib-thumb lib-thumb-square' : 'lib-thumb'}>
            {thumb && thumb !== 'about:blank' && (
              <img src={thumb} alt="" loading="lazy" onError={() => setBroken(true)} />
            )}
            {duration && <span className="lib-duration">{duration}</span>}
            {media.nsfw && <span className="lib-nsfw">NSFW</span>}
          </span>
          <span className="lib-item-text">
            <span className="lib-item-title">{media.title}</span>
            <span className="lib-item-meta">{line}</span>
            {mark && <span className="lib-mark">{mark}</span>}
          </span>
        </button>
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="menu" align="start">
          {startMs ? (
            <>
              <Menu.Item
                className="menu-item"
                disabled={noChannel}
                onSelect={() => void playNow(channelId!, request, media.title)}
              >
                Verder vanaf {clockDuration(startMs)}
              </Menu.Item>
              <Menu.Item
                className="menu-item"
                disabled={noChannel}
                onSelect={() => void playNow(channelId!, requestOf(media), media.title)}
              >
                Vanaf het begin
              </Menu.Item>
            </>
          ) : (
            <Menu.Item
              className="menu-item"
              disabled={noChannel}
              onSelect={() => void playNow(channelId!, request, media.title)}
            >
              Speel nu af
            </Menu.Item>
          )}
          <Menu.Item
            className="menu-item"
            disabled={noChannel}
            onSelect={() => void addItems(channelId!, [request], 'next', { title: media.title })}
          >
            Hierna
          </Menu.Item>
          <Menu.Item
            className="menu-item"
            disabled={noChannel}
            onSelect={() => void addItems(channelId!, [request], 'last', { title: media.title })}
          >
            Achteraan
          </Menu.Item>
          <Menu.Separator className="menu-separator" />
          <Menu.Item
            className="menu-item"
            onSelect={() =>
              libraryStore.setState({
                addToList: { items: [requestOf(media)], title: media.title },
              })
            }
          >
            Zet op een lijst…
          </Menu.Item>
          <Menu.Item className="menu-item" onSelect={() => openOn(media)}>
            Openen op {SOURCE_NAMES[media.source]}
          </Menu.Item>
          {extra}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

/** "Geen verbinding" or "Dat lukte niet", with the message and "Opnieuw". */
export function ErrorBlock({
  error,
  onRetry,
  title,
}: {
  error: unknown;
  onRetry: () => void;
  title?: string;
}) {
  const code = (error as { code?: string } | null)?.code;
  const heading =
    code === 'network' || code === 'timeout' || code === 'unavailable'
      ? 'Geen verbinding'
      : (title ?? 'Dat lukte niet');
  const message = failureMessage(error);
  return (
    <div className="lib-error" role="alert">
      <strong>{heading}</strong>
      <span>{message}</span>
      <button type="button" className="btn btn-secondary btn-small" onClick={onRetry}>
        Opnieuw
      </button>
    </div>
  );
}

import * as Menu from '@radix-ui/react-dropdown-menu';
import type { MediaItem, MediaRequest, Progress } from '@jabberden/contract';
import type { ReactNode } from 'react';
import { bridge } from '../core/bridge/index.ts';
import { failureMessage } from '../core/ui/failure.ts';
import { clockDuration, SOURCE_NAMES } from '../core/ui/media.ts';
import { toast } from '../core/ui/toast/toasts.ts';
import { addItems, playNow } from './actions.ts';
import { MediaItemView, type ItemSize } from './items/MediaItemView.tsx';
import { useProgress, useStageMark } from './items/useMarks.ts';
import { libraryStore } from './state.ts';

// An item as every tab shows it, with its menu: play now, next, last, onto a list, open.

export const requestOf = (media: MediaItem, startMs?: number | null): MediaRequest => ({
  source: media.source,
  sourceId: media.sourceId,
  ...(startMs ? { startMs: Math.round(startMs) } : {}),
});

function openOn(media: MediaItem): void {
  bridge.openWebAddress(media.url).catch((error: unknown) => toast.error({ failure: error }));
}

export function LibraryItem({
  media,
  channelId,
  size = 'row',
  meta,
  startMs,
  progress,
  extra,
}: {
  media: MediaItem;
  channelId: string | null;
  size?: ItemSize;
  /** The line under the title; by default the subtitle, else the source's name. */
  meta?: string | null;
  startMs?: number | null;
  /** The member's progress when the tab has it; otherwise the recent history is asked. */
  progress?: Progress | null;
  /** Menu items the tab adds after the shared ones. */
  extra?: ReactNode;
}) {
  const mark = useStageMark(channelId, media);
  const seen = useProgress(media, progress);
  const line = meta ?? media.subtitle ?? SOURCE_NAMES[media.source];
  const request = requestOf(media, startMs);
  const noChannel = channelId === null;
  return (
    <Menu.Root modal={false}>
      <Menu.Trigger asChild>
        <MediaItemView media={media} size={size} meta={line} progress={seen} stageMark={mark} />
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

import { useState, type DragEvent, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { modules } from '../../core/modules/registry.tsx';
import { channelPath } from '../../core/routing/location.ts';
import { channelsStore, orderedChannels } from '../../core/stores/index.ts';
import { openNewChannelDialog } from '../../core/stores/dialogs.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { HashIcon } from '../../core/ui/icons.tsx';
import { ChannelOptions, useChannelPermissions } from './ChannelOptions.tsx';
import { channelMoves } from './install.ts';
import { dropTarget, moveChannel, type MoveDeps } from './move.ts';
import { entryLook, entryTooltip, type EntryLook } from './look.ts';
import './channels.css';

const NEXT_KEYS = { vertical: 'ArrowDown', horizontal: 'ArrowRight' } as const;
const PREVIOUS_KEYS = { vertical: 'ArrowUp', horizontal: 'ArrowLeft' } as const;

/** Home, End and the arrows of the list's direction move the focus between entries, wrapping round. */
export function focusStep(
  key: string,
  at: number,
  count: number,
  horizontal: boolean,
): number | null {
  if (count === 0) return null;
  const direction = horizontal ? 'horizontal' : 'vertical';
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (key === NEXT_KEYS[direction]) return (at + 1) % count;
  if (key === PREVIOUS_KEYS[direction]) return (at - 1 + count) % count;
  return null;
}

function onListKey(event: KeyboardEvent<HTMLElement>, horizontal: boolean) {
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  const links = [...event.currentTarget.querySelectorAll<HTMLElement>('[data-channel-entry]')];
  const at = links.indexOf(document.activeElement as HTMLElement);
  if (at < 0) return;
  const to = focusStep(event.key, at, links.length, horizontal);
  if (to === null) return;
  event.preventDefault();
  links[to]?.focus();
}

function Badge({ badge }: { badge: EntryLook['badge'] }) {
  if (!badge) return null;
  if (badge.kind === 'mentions')
    return (
      <span className="badge channel-mentions" aria-label={badge.label}>
        {badge.text}
      </span>
    );
  return <span className="channel-dot" role="img" aria-label={badge.label} />;
}

interface Drag {
  channelId: string;
  over: { channelId: string; edge: 'before' | 'after' } | null;
}

/** The channel list: vertical in the classic sidebar, a strip in the header otherwise. */
export function ChannelList({ horizontal, moves = channelMoves }: { horizontal: boolean; moves?: MoveDeps }) {
  const mayMove = useChannelPermissions().reorderChannels();
  const [drag, setDrag] = useState<Drag | null>(null);
  const channels = useStore(channelsStore, (s) => s.channels);
  const readStates = useStore(channelsStore, (s) => s.readStates);
  const open = useStore(uiStore, (s) => s.openChannelId);
  const chatVisible = useStore(uiStore, (s) => modules.room.chatVisible(s));
  const list = orderedChannels(channels);
  const ids = list.map((c) => c.id);
  if (horizontal && list.length === 0) return <div className="strip strip-empty" aria-hidden="true" />;

  const entries = list.map((c) => {
    const look = entryLook(c.id, Object.hasOwn(readStates, c.id) ? readStates[c.id] : null, {
      openChannelId: open,
      chatVisible,
    });
    const over = drag?.over?.channelId === c.id ? drag.over.edge : null;
    // The first half of an entry drops before it, the second half after it.
    const targetOf = (event: DragEvent<HTMLElement>) => {
      const box = event.currentTarget.getBoundingClientRect();
      return horizontal
        ? dropTarget(c.id, event.clientX - box.left, box.width)
        : dropTarget(c.id, event.clientY - box.top, box.height);
    };
    const dragProps = mayMove
      ? {
          draggable: true,
          onDragStart: (event: DragEvent<HTMLElement>) => {
            event.dataTransfer.effectAllowed = 'move';
            event.dataTransfer.setData('text/plain', c.id);
            setDrag({ channelId: c.id, over: null });
          },
          onDragOver: (event: DragEvent<HTMLElement>) => {
            if (!drag) return;
            event.preventDefault();
            const edge = 'before' in targetOf(event) ? 'before' : 'after';
            if (drag.over?.channelId !== c.id || drag.over.edge !== edge)
              setDrag({ ...drag, over: { channelId: c.id, edge } });
          },
          onDrop: (event: DragEvent<HTMLElement>) => {
            if (!drag) return;
            event.preventDefault();
            void moveChannel(moves, drag.channelId, targetOf(event));
            setDrag(null);
          },
          onDragEnd: () => setDrag(null),
        }
      : {};
    const classes = [
      'channel-entry',
      drag?.channelId === c.id ? 'channel-dragged' : '',
      over ? `channel-drop-${over}` : '',
    ].join(' ').trim();
    return (
      <span key={c.id} className={classes} data-drop={over ?? undefined} {...dragProps}>
        <a
          data-channel-entry=""
          href={`#${channelPath(c.id)}`}
          className={`${horizontal ? 'strip-item' : 'channel-link'} channel-${look.weight}`}
          aria-current={c.id === open ? 'page' : undefined}
          title={entryTooltip(c, [], horizontal)}
        >
          <HashIcon size={horizontal ? 14 : 15} /> <span className="channel-name">{c.name}</span>
        </a>
        {/* Beside the link, so that the link is named by the channel alone. */}
        <Badge badge={look.badge} />
        {c.id === open && <ChannelOptions channel={c} orderedIds={ids} horizontal={horizontal} />}
      </span>
    );
  });

  if (horizontal)
    return (
      <nav className="strip" aria-label="Kanalen" onKeyDown={(e) => onListKey(e, true)}>
        {entries}
        <button type="button" className="btn btn-ghost" onClick={openNewChannelDialog}>
          Kanaal maken
        </button>
      </nav>
    );
  return (
    <nav className="channel-list" aria-label="Kanalen" onKeyDown={(e) => onListKey(e, false)}>
      <h2 className="sidebar-heading">Kanalen</h2>
      {list.length === 0 ? (
        <p className="sidebar-empty">Nog geen kanalen</p>
      ) : (
        <ul>
          {entries.map((entry) => (
            <li key={entry.key}>{entry}</li>
          ))}
        </ul>
      )}
      <button type="button" className="btn btn-ghost" onClick={openNewChannelDialog}>
        Kanaal maken
      </button>
    </nav>
  );
}

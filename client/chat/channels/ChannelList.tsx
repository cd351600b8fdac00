import type { Channel } from '@jabberden/contract';
import { useEffect, useLayoutEffect, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { modules } from '../../core/modules/registry.tsx';
import { channelPath, navigate } from '../../core/routing/location.ts';
import { meOf, useSession } from '../../core/session/index.ts';
import {
  channelsStore,
  orderedChannels,
  participantsOf,
  stagesStore,
  usersStore,
  voiceRoomOf,
  voiceRoomsStore,
} from '../../core/stores/index.ts';
import { openNewChannelDialog } from '../../core/stores/dialogs.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { ChatIcon, HashIcon } from '../../core/ui/icons.tsx';
import { composerRequests } from '../seams.ts';
import { ChannelOptions, useChannelPermissions } from './ChannelOptions.tsx';
import { channelMoves } from './install.ts';
import { dropTarget, moveChannel, type MoveDeps } from './move.ts';
import {
  activateEntry,
  chatOnlyLabel,
  entryLook,
  entryTooltip,
  STAGE_PLAYING_LABEL,
  voiceLabel,
  type EntryLook,
} from './look.ts';
import { displayNameOf } from '../../core/members/names.ts';
import './channels.css';

const NEXT_KEYS = { vertical: 'ArrowDown', horizontal: 'ArrowRight' } as const;
const PREVIOUS_KEYS = { vertical: 'ArrowUp', horizontal: 'ArrowLeft' } as const;
/** How far the strip's arrows scroll. */
export const STRIP_STEP_PX = 200;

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

/** Opens a channel's room and chat with the caret in the composer; `withVoice` as the entry decides. */
function openChannel(channelId: string, withVoice: boolean, connectedChannelId: string | null) {
  const ui = uiStore.getState();
  const { joinVoice, openChat } = activateEntry(channelId, ui, {
    offered: undefined,
    connectedChannelId,
  });
  if (withVoice && joinVoice) modules.voice.enterRoom(channelId);
  navigate(channelPath(channelId));
  if (!withVoice || openChat) {
    uiStore.getState().showTab('chat');
    composerRequests.focus.emit(channelId);
  }
}

/** Names of who is in each channel's voice room. */
function useVoiceNames(): (channelId: string) => string[] {
  const rooms = useStore(voiceRoomsStore, (s) => s.rooms);
  const users = useStore(usersStore, (s) => s.users);
  return (channelId) => participantsOf(rooms, channelId).map((p) => displayNameOf(users, p.userId));
}

/** The strip scrolls sideways with two arrows, each there only while it leads somewhere. */
function StripScroller({ children, openChannelId }: { children: ReactNode; openChannelId: string | null }) {
  const ref = useRef<HTMLDivElement>(null);
  const [room, setRoom] = useState({ overflow: false, back: false, on: false });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const next = {
        overflow: el.scrollWidth > el.clientWidth + 1,
        back: el.scrollLeft > 0,
        on: el.scrollLeft + el.clientWidth < el.scrollWidth - 1,
      };
      setRoom((held) =>
        held.overflow === next.overflow && held.back === next.back && held.on === next.on ? held : next,
      );
    };
    measure();
    el.addEventListener('scroll', measure, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    for (const child of el.children) observer?.observe(child);
    return () => {
      el.removeEventListener('scroll', measure);
      observer?.disconnect();
    };
  });
  useKeepOpenInView(ref, openChannelId);
  const step = (by: number) => ref.current?.scrollBy({ left: by, behavior: 'smooth' });
  return (
    <>
      {room.overflow && (
        <button
          type="button"
          className="icon-btn strip-arrow"
          aria-label="Vorige kanalen"
          disabled={!room.back}
          onClick={() => step(-STRIP_STEP_PX)}
        >
          ‹
        </button>
      )}
      <div className="strip-scroll" ref={ref}>
        {children}
      </div>
      {room.overflow && (
        <button
          type="button"
          className="icon-btn strip-arrow"
          aria-label="Volgende kanalen"
          disabled={!room.on}
          onClick={() => step(STRIP_STEP_PX)}
        >
          ›
        </button>
      )}
    </>
  );
}

/** Whenever another channel opens, its entry is scrolled into view in the list. */
function useKeepOpenInView(ref: React.RefObject<HTMLElement | null>, openChannelId: string | null) {
  useEffect(() => {
    if (openChannelId === null) return;
    const entries = ref.current?.querySelectorAll<HTMLElement>('[data-channel-id]') ?? [];
    const entry = [...entries].find((e) => e.dataset.channelId === openChannelId);
    entry?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [ref, openChannelId]);
}

/** The channel list: vertical in the classic sidebar, a strip in the header otherwise. */
export function ChannelList({ horizontal, moves = channelMoves }: { horizontal: boolean; moves?: MoveDeps }) {
  const mayMove = useChannelPermissions().reorderChannels();
  const [drag, setDrag] = useState<Drag | null>(null);
  const channels = useStore(channelsStore, (s) => s.channels);
  const readStates = useStore(channelsStore, (s) => s.readStates);
  const stages = useStore(stagesStore, (s) => s.stages);
  const rooms = useStore(voiceRoomsStore, (s) => s.rooms);
  const meId = useSession((s) => meOf(s)?.id ?? null);
  const open = useStore(uiStore, (s) => s.openChannelId);
  const chatVisible = useStore(uiStore, (s) => modules.room.chatVisible(s));
  const voiceNames = useVoiceNames();
  const listRef = useRef<HTMLElement>(null);
  useKeepOpenInView(listRef, horizontal ? null : open);
  const list = orderedChannels(channels);
  const ids = list.map((c) => c.id);
  if (horizontal && list.length === 0) return <div className="strip strip-empty" aria-hidden="true" />;
  const { ChannelParticipants } = modules.voice;
  const connected = meId === null ? null : voiceRoomOf(rooms, meId);

  const entryOf = (c: Channel) => {
    const look = entryLook(c.id, Object.hasOwn(readStates, c.id) ? readStates[c.id] : null, {
      openChannelId: open,
      chatVisible,
    });
    const names = voiceNames(c.id);
    const stage = Object.hasOwn(stages, c.id) ? stages[c.id] : undefined;
    const playing = stage?.current != null && stage.playback.status === 'playing';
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
    const activate = (event: MouseEvent<HTMLAnchorElement>) => {
      // A modified click (a new tab, say) is the browser's own.
      if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
      event.preventDefault();
      openChannel(c.id, true, connected);
    };
    return (
      <ChannelOptions key={c.id} channel={c} orderedIds={ids} horizontal={horizontal} withButton={c.id === open}>
        {(optionsButton) => (
          <span className={classes} data-channel-id={c.id} data-drop={over ?? undefined} {...dragProps}>
            <a
              data-channel-entry=""
              href={`#${channelPath(c.id)}`}
              className={`${horizontal ? 'strip-item' : 'channel-link'} channel-${look.weight}`}
              aria-current={c.id === open ? 'page' : undefined}
              title={entryTooltip(c, names, horizontal)}
              onClick={activate}
            >
              <HashIcon size={horizontal ? 14 : 15} /> <span className="channel-name">{c.name}</span>
            </a>
            {/* Beside the link, so that the link is named by the channel alone. */}
            {horizontal && names.length > 0 && (
              <span className="channel-voice-dot" role="img" aria-label={voiceLabel(names)} />
            )}
            {playing && (
              <span className="channel-stage-mark" role="img" aria-label={STAGE_PLAYING_LABEL} title={STAGE_PLAYING_LABEL}>
                ▶
              </span>
            )}
            <Badge badge={look.badge} />
            {c.id !== open && (
              <button
                type="button"
                className="icon-btn channel-chat-only"
                aria-label={chatOnlyLabel(c.name)}
                title={chatOnlyLabel(c.name)}
                onClick={() => openChannel(c.id, false, connected)}
              >
                <ChatIcon size={13} />
              </button>
            )}
            {optionsButton}
          </span>
        )}
      </ChannelOptions>
    );
  };

  if (horizontal)
    return (
      <nav className="strip" aria-label="Kanalen" ref={listRef} onKeyDown={(e) => onListKey(e, true)}>
        <StripScroller openChannelId={open}>{list.map(entryOf)}</StripScroller>
        <button type="button" className="btn btn-ghost" onClick={openNewChannelDialog}>
          Kanaal maken
        </button>
      </nav>
    );
  return (
    <nav className="channel-list" aria-label="Kanalen" ref={listRef} onKeyDown={(e) => onListKey(e, false)}>
      <h2 className="sidebar-heading">Kanalen</h2>
      {list.length === 0 ? (
        <p className="sidebar-empty">Nog geen kanalen</p>
      ) : (
        <ul>
          {list.map((c) => (
            <li key={c.id}>
              {entryOf(c)}
              <ChannelParticipants channelId={c.id} />
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="btn btn-ghost" onClick={openNewChannelDialog}>
        Kanaal maken
      </button>
    </nav>
  );
}

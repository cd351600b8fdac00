import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { useStore } from 'zustand';
import {
  channelsStore,
  participantsOf,
  usersStore,
  voiceRoomsStore,
} from '../../core/stores/index.ts';
import { Avatar } from '../../core/ui/Avatar.tsx';
import { SPEAKER_ATTRIBUTE } from '../speaking.ts';
import { useMeId, useVoice, useVoiceUi } from './context.tsx';
import { MicOffIcon, SoundOffIcon } from './icons.tsx';
import { connectedTo, participantMark, shownParticipants, type ShownParticipant } from './strip.ts';
import { VolumeSlider } from './VolumeSlider.tsx';
import './voice.css';

/** An avatar that carries the speaking mark. */
export function SpeakerAvatar({ user, size }: { user: ShownParticipant['user']; size: number }) {
  return (
    <span className="voice-speaker" {...{ [SPEAKER_ATTRIBUTE]: user.id }}>
      <Avatar name={user.displayName} url={user.avatarUrl} size={size} />
    </span>
  );
}

function Mark({ p }: { p: ShownParticipant }) {
  const mark = participantMark(p);
  if (mark === null) return null;
  const Icon = p.deafened ? SoundOffIcon : MicOffIcon;
  return (
    <span className="voice-mark" role="img" aria-label={mark} title={mark}>
      <Icon size={14} />
    </span>
  );
}

/** The volume popover of the secondary click. */
function VolumePopover({
  participant,
  at,
  onClose,
}: {
  participant: ShownParticipant;
  at: { x: number; y: number };
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => ref.current?.querySelector('input')?.focus(), []);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
  }, [onClose]);
  const name = participant.user.displayName;
  return (
    <div
      ref={ref}
      className="voice-popover"
      role="dialog"
      aria-label={`Volume van ${name}`}
      style={{ left: at.x, top: at.y }}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onClose();
        }
      }}
    >
      <h3 className="voice-popover-title">
        Volume van <span>{name}</span>
      </h3>
      <VolumeSlider userId={participant.userId} label={`Volume van ${name}`} />
    </div>
  );
}

function Row({ p, size, adjustable }: { p: ShownParticipant; size: number; adjustable: boolean }) {
  const { controller } = useVoiceUi();
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const body = (
    <>
      <SpeakerAvatar user={p.user} size={size} />
      <span className="voice-participant-name">{p.user.displayName}</span>
      <Mark p={p} />
    </>
  );
  if (!adjustable) return <li className="voice-participant">{body}</li>;
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    // The context-menu key gives no pointer position: open at the row.
    if (e.clientX === 0 && e.clientY === 0) {
      const r = e.currentTarget.getBoundingClientRect();
      setMenu({ x: r.left, y: r.bottom });
    } else setMenu({ x: e.clientX, y: e.clientY });
  };
  return (
    <li className="voice-participant">
      <button
        type="button"
        className="voice-participant-btn"
        onClick={() => controller.openRoomPanel(p.userId)}
        onContextMenu={onContextMenu}
      >
        {body}
        <span className="visually-hidden">Volume aanpassen</span>
      </button>
      {menu && <VolumePopover participant={p} at={menu} onClose={() => setMenu(null)} />}
    </li>
  );
}

function useParticipants(channelId: string): ShownParticipant[] {
  const list = useStore(voiceRoomsStore, (s) => participantsOf(s.rooms, channelId));
  const users = useStore(usersStore, (s) => s.users);
  return shownParticipants(list, users);
}

/** The participants of a channel's room, or nothing when it is empty. */
export function ParticipantList({
  channelId,
  variant,
}: {
  channelId: string;
  variant: 'channel' | 'strip';
}) {
  const meId = useMeId();
  const connected = useVoice((s) => connectedTo(s.connection, channelId));
  const name = useStore(channelsStore, (s) => s.channels[channelId]?.name ?? null);
  const shown = useParticipants(channelId);
  const listRef = useRef<HTMLUListElement>(null);
  const [overflows, setOverflows] = useState(false);
  useLayoutEffect(() => {
    const el = listRef.current;
    if (variant !== 'strip' || !el) return;
    setOverflows(el.scrollWidth > el.clientWidth);
  }, [variant, shown.length]);
  if (shown.length === 0) return null;
  const strip = variant === 'strip';
  const label = strip ? 'In de spraakkamer' : `Spraak in #${name ?? ''}`;
  return (
    <ul
      ref={listRef}
      className={strip ? 'voice-participants voice-participants-strip' : 'voice-participants'}
      aria-label={label}
      // A list that scrolls sideways needs the keyboard when its rows are not buttons.
      tabIndex={strip && overflows && !connected ? 0 : undefined}
    >
      {shown.map((p) => (
        <Row
          key={p.userId}
          p={p}
          size={strip ? 32 : 24}
          adjustable={connected && p.userId !== meId}
        />
      ))}
    </ul>
  );
}

/** Below a channel in the vertical channel list. */
export function ChannelParticipants({ channelId }: { channelId: string }) {
  return <ParticipantList channelId={channelId} variant="channel" />;
}

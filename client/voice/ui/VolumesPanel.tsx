import { useEffect, useRef } from 'react';
import { useStore } from 'zustand';
import {
  channelsStore,
  participantsOf,
  usersStore,
  voiceRoomsStore,
} from '../../core/stores/index.ts';
import { SmallDialog } from '../../core/ui/dialogs.tsx';
import { roomChannel } from '../state.ts';
import { useMeId, useVoice, useVoiceUi } from './context.tsx';
import { SpeakerAvatar } from './Participants.tsx';
import { shownParticipants } from './strip.ts';
import { VolumeSlider } from './VolumeSlider.tsx';

const NOBODY: readonly never[] = [];

/** The focused participant's slider takes the focus this long after opening. */
const FOCUS_DELAY_MS = 60;

/** Per-member volumes of the room this client is in. */
export function VolumesPanel() {
  const { controller } = useVoiceUi();
  const panel = useVoice((s) => s.roomPanel);
  const connection = useVoice((s) => s.connection);
  const channelId = roomChannel(connection);
  const name = useStore(channelsStore, (s) =>
    channelId === null ? null : (s.channels[channelId]?.name ?? null),
  );
  const list = useStore(voiceRoomsStore, (s) =>
    channelId === null ? NOBODY : participantsOf(s.rooms, channelId),
  );
  const users = useStore(usersStore, (s) => s.users);
  const meId = useMeId();
  const inRoom = connection.phase === 'connected' || connection.phase === 'reconnecting';
  const others = inRoom ? shownParticipants(list, users).filter((p) => p.userId !== meId) : [];
  const sliders = useRef(new Map<string, HTMLInputElement>());

  const focusId = panel.open ? panel.focusUserId : null;
  useEffect(() => {
    if (focusId === null) return;
    const timer = setTimeout(() => sliders.current.get(focusId)?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [focusId]);

  return (
    <SmallDialog
      open={panel.open}
      onClose={() => controller.closeRoomPanel()}
      title={name === null ? 'Volumes' : `Volumes in #${name}`}
    >
      {others.length === 0 ? (
        <p className="voice-panel-empty">
          Nog niemand anders hier. Even wachten op de rest van de groep.
        </p>
      ) : (
        <ul className="voice-volumes">
          {others.map((p) => (
            <li
              key={p.userId}
              className={
                p.userId === focusId ? 'voice-volumes-row voice-focused' : 'voice-volumes-row'
              }
            >
              <SpeakerAvatar user={p.user} size={32} />
              <span className="voice-volumes-name">{p.user.displayName}</span>
              <VolumeSlider
                userId={p.userId}
                label={`Volume van ${p.user.displayName}`}
                reset="changed"
                inputRef={(el) => {
                  if (el) sliders.current.set(p.userId, el);
                  else sliders.current.delete(p.userId);
                }}
              />
            </li>
          ))}
        </ul>
      )}
      <p className="voice-panel-note">
        Alleen jij hoort het verschil. Een rechtermuisklik op iemand kan ook.
      </p>
    </SmallDialog>
  );
}

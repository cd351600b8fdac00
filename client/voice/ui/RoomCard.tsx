import { useEffect, useMemo, useReducer, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { channelPath } from '../../core/routing/location.ts';
import { useSession } from '../../core/session/index.ts';
import { channelsStore, voiceRoomsStore } from '../../core/stores/index.ts';
import { uiStore } from '../../core/stores/ui.ts';
import type { Connection } from '../state.ts';
import { useMeId, useVoice, useVoiceUi } from './context.tsx';
import { EffectMenu } from './EffectChoice.tsx';
import {
  HeadphonesIcon,
  LeaveIcon,
  MicIcon,
  MicOffIcon,
  SignalIcon,
  SoundOffIcon,
  VolumeIcon,
} from './icons.tsx';
import { Meter } from './Meter.tsx';
import { ParticipantList } from './Participants.tsx';
import { idleMessage, JustLeft, keyCaps } from './strip.ts';
import { CONNECTION_TEXTS, joinProblemText } from './texts.ts';
import { VolumesPanel } from './VolumesPanel.tsx';
import './voice.css';

function Caps({ text }: { text: string | null }) {
  const { where } = useVoiceUi();
  if (text === null) return null;
  return (
    <span className="voice-caps" aria-hidden="true">
      {keyCaps(text, where.platform).map((cap, i) => (
        <kbd key={i}>{cap}</kbd>
      ))}
    </span>
  );
}

/** Mute and deafen; usable outside a room too, so a member can join muted. */
function SelfButtons({ classic, meter }: { classic: boolean; meter: boolean }) {
  const { controller } = useVoiceUi();
  const self = useVoice((s) => s.self);
  const shortcuts = useVoice((s) => s.settings.shortcuts);
  const muted = self.muted || self.deafened;
  return (
    <>
      <button
        type="button"
        className={`voice-btn${muted ? ' voice-btn-danger' : ''}`}
        aria-pressed={muted}
        aria-label={muted ? 'Microfoon aan' : 'Microfoon uit'}
        title={muted ? 'Microfoon aan' : 'Microfoon uit'}
        onClick={() => controller.toggleMute()}
      >
        {muted ? <MicOffIcon /> : <MicIcon />}
        <Caps text={shortcuts.toggleMute} />
        {classic && meter && !muted && <Meter kind="sent" className="voice-meter-thin" />}
      </button>
      <button
        type="button"
        className={`voice-btn${self.deafened ? ' voice-btn-danger' : ''}`}
        aria-pressed={self.deafened}
        aria-label={self.deafened ? 'Geluid aan' : 'Geluid uit'}
        title={self.deafened ? 'Geluid aan' : 'Geluid uit'}
        onClick={() => controller.toggleDeafen()}
      >
        {self.deafened ? <SoundOffIcon /> : <HeadphonesIcon />}
        <Caps text={shortcuts.toggleDeafen} />
      </button>
    </>
  );
}

/** While push-to-talk is the activation: whether the key is down now. */
function PushToTalk() {
  const ptt = useVoice((s) => s.settings.activation === 'ptt');
  const held = useVoice((s) => s.pushToTalkHeld);
  const key = useVoice((s) => s.settings.shortcuts.pushToTalk);
  if (!ptt) return null;
  return (
    <span className="voice-ptt" data-held={held || undefined}>
      Push-to-talk <Caps text={key} />
    </span>
  );
}

function LeaveButton({ classic }: { classic: boolean }) {
  const { controller } = useVoiceUi();
  return classic ? (
    <button type="button" className="btn btn-danger btn-small" onClick={() => controller.leave()}>
      Verlaten
    </button>
  ) : (
    <button
      type="button"
      className="voice-btn voice-btn-danger"
      aria-label="Verlaten"
      title="Verlaten"
      onClick={() => controller.leave()}
    >
      <LeaveIcon />
    </button>
  );
}

function TextButton({
  onClick,
  primary,
  children,
}: {
  onClick: () => void;
  primary?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={`btn btn-small ${primary ? 'btn-primary' : 'btn-secondary'}`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function ChannelLink({ channelId, name }: { channelId: string; name: string | null }) {
  return (
    <a className="voice-channel" href={`#${channelPath(channelId)}`}>
      {name ?? 'het kanaal'}
    </a>
  );
}

// One memory per session, not per drawing: the strip may be drawn again after the leave.
const memories = new WeakMap<object, JustLeft>();

/** Follows the phases, so that a leave is remembered however the strip is drawn. */
function useWatchLeaving(): void {
  const { controller } = useVoiceUi();
  useEffect(() => {
    if (memories.has(controller)) return;
    const justLeft = new JustLeft();
    memories.set(controller, justLeft);
    justLeft.observe(controller.store.getState().connection, Date.now());
    controller.store.subscribe((s, prev) => {
      if (s.connection !== prev.connection) justLeft.observe(s.connection, Date.now());
    });
  }, [controller]);
}

/** The channel just left; redraws when the memory expires. */
function useJustLeft(): string | null {
  const { controller } = useVoiceUi();
  const justLeft = memories.get(controller);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const connection = useVoice((s) => s.connection);
  const remaining = justLeft?.remainingMs(Date.now()) ?? null;
  useEffect(() => {
    if (remaining === null) return;
    const timer = setTimeout(redraw, remaining + 1);
    return () => clearTimeout(timer);
  }, [remaining, connection]);
  return justLeft?.channel(Date.now()) ?? null;
}

function JoinCard({ channelId }: { channelId: string }) {
  const { controller } = useVoiceUi();
  const voiceOn = useSession((s) => s.meta?.features.voice !== false);
  const channels = useStore(channelsStore, (s) => s.channels);
  const rooms = useStore(voiceRoomsStore, (s) => s.rooms);
  const meId = useMeId();
  const left = useJustLeft();
  const name = channels[channelId]?.name ?? null;
  const message = idleMessage({
    voiceOn,
    channelId,
    meId,
    rooms,
    channelName: (id) => channels[id]?.name ?? null,
    justLeft: left,
  });
  return (
    <div className="voice-card voice-idle">
      <div className="voice-status">
        <span className="voice-channel-name">{name === null ? 'het kanaal' : `#${name}`}</span>
        <span className="voice-muted-text">Niet in de spraak</span>
      </div>
      <div className="voice-message">
        {message.kind === 'voiceOff' && <p>Spraak staat uit op deze server.</p>}
        {message.kind === 'hereElsewhere' && (
          <p>Je zit hier al via een ander apparaat. Meedoen haalt je naar deze computer.</p>
        )}
        {message.kind === 'inOther' && (
          <p>Je zit via een ander apparaat in #{message.name}. Meedoen haalt je hierheen.</p>
        )}
        {message.kind === 'participants' && (
          <ParticipantList channelId={channelId} variant="strip" />
        )}
      </div>
      <div className="voice-actions">
        <SelfButtons classic={false} meter={false} />
        <button
          type="button"
          className="btn btn-primary btn-small"
          aria-disabled={!voiceOn || undefined}
          onClick={() => voiceOn && controller.join(channelId)}
        >
          Meedoen
        </button>
      </div>
    </div>
  );
}

function Spinner() {
  return <span className="spinner" aria-hidden="true" />;
}

function PhaseCard({
  connection,
  classic,
}: {
  connection: Exclude<Connection, { phase: 'idle' }>;
  classic: boolean;
}) {
  const { controller, where } = useVoiceUi();
  const name = useStore(channelsStore, (s) => s.channels[connection.channelId]?.name ?? null);
  const blocked = useVoice((s) => s.playbackBlocked);
  const { channelId } = connection;
  const join = () => controller.join(channelId);
  const leave = () => controller.leave();
  const link = <ChannelLink channelId={channelId} name={name} />;
  const sentMeter = !classic &&
    connection.phase !== 'replaced' &&
    connection.phase !== 'failed' && <Meter kind="sent" className="voice-meter-thin" />;

  switch (connection.phase) {
    case 'joining':
      return (
        <div className="voice-card">
          <div className="voice-status" role="status">
            <Spinner /> <span>Verbinden…</span> {link}
          </div>
          {sentMeter}
          <div className="voice-actions">
            <SelfButtons classic={classic} meter />
            <TextButton onClick={leave}>Afbreken</TextButton>
          </div>
        </div>
      );
    case 'connected': {
      const q = CONNECTION_TEXTS[connection.quality];
      const volumes = (
        <button
          type="button"
          className="btn btn-ghost btn-small"
          onClick={() => controller.openRoomPanel(null)}
        >
          <VolumeIcon size={16} /> Volumes
        </button>
      );
      return (
        <div className="voice-card">
          <div className="voice-status" role="status">
            <span className={`voice-tone-${q.tone}`}>
              <SignalIcon size={16} /> {q.text}
            </span>{' '}
            {link}
            {classic && volumes}
          </div>
          {sentMeter}
          {blocked && (
            <div className="voice-blocked">
              <p>Je hoort de anderen nog niet.</p>
              <TextButton primary onClick={() => void controller.resumePlayback()}>
                Geluid aan
              </TextButton>
            </div>
          )}
          {!classic && <ParticipantList channelId={channelId} variant="strip" />}
          <div className="voice-actions">
            {!classic && volumes}
            <EffectMenu classic={classic} />
            <SelfButtons classic={classic} meter />
            <LeaveButton classic={classic} />
          </div>
        </div>
      );
    }
    case 'reconnecting':
      return (
        <div className="voice-card">
          <div className="voice-status voice-tone-warning" role="status">
            <Spinner /> <span>Verbinding herstellen…</span> {link}
          </div>
          {sentMeter}
          <div className="voice-actions">
            <SelfButtons classic={classic} meter />
            <LeaveButton classic={classic} />
          </div>
        </div>
      );
    case 'lost':
      return (
        <div className="voice-card">
          <div className="voice-status" role="status">
            <span className="voice-tone-warning">Verbinding kwijt</span> {link}
            {connection.rejoins < 3 && ' · zo opnieuw'}
          </div>
          {sentMeter}
          <div className="voice-actions">
            <SelfButtons classic={classic} meter />
            <TextButton onClick={leave}>Laat maar</TextButton>
            <TextButton primary onClick={join}>
              Opnieuw
            </TextButton>
          </div>
        </div>
      );
    case 'replaced':
      return (
        <div className="voice-card">
          <div className="voice-status" role="status">
            <strong className="voice-title">Je zit via een ander apparaat in spraak</strong>
            <p>Dit apparaat heeft {name === null ? 'het kanaal' : `#${name}`} losgelaten.</p>
          </div>
          <div className="voice-actions">
            <SelfButtons classic={classic} meter={false} />
            <TextButton onClick={leave}>Laat maar</TextButton>
            <TextButton primary onClick={join}>
              Hier verder
            </TextButton>
          </div>
        </div>
      );
    case 'failed': {
      const text = joinProblemText(connection.problem, where);
      return (
        <div className="voice-card">
          <div className="voice-status" role="alert">
            <strong className="voice-title voice-tone-danger">{text.title}</strong>
            {link}
            <p>{text.body}</p>
          </div>
          <div className="voice-actions">
            <SelfButtons classic={classic} meter={false} />
            <TextButton onClick={leave}>Laat maar</TextButton>
            <TextButton primary onClick={join}>
              Opnieuw
            </TextButton>
          </div>
        </div>
      );
    }
  }
}

/** The voice strip at the bottom of the room. */
export function RoomCard() {
  useWatchLeaving();
  const connection = useVoice((s) => s.connection);
  const openChannelId = useStore(uiStore, (s) => s.openChannelId);
  const classic = useStore(uiStore, (s) => s.roomLayout === 'classic');
  const body = useMemo(() => {
    if (connection.phase === 'idle')
      return openChannelId === null ? null : <JoinCard channelId={openChannelId} />;
    return <PhaseCard connection={connection} classic={classic} />;
  }, [connection, openChannelId, classic]);
  if (body === null) return null;
  return (
    <section
      className={`voice-strip${classic ? ' voice-strip-classic' : ''}`}
      aria-label="Spraakkamer"
    >
      {body}
      <PushToTalk />
      <VolumesPanel />
    </section>
  );
}

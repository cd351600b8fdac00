import { stagePosition, type StageState } from '@jabberden/contract';
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useStore } from 'zustand';
import { serverNow } from '../../core/gateway/index.ts';
import { clockDuration } from '../../core/ui/media.ts';
import { isBusy } from '../commands.ts';
import type { EngineView } from '../engine.ts';
import type { StageHost } from '../host.ts';
import { useCommands, useEngineView, useFrame, useOnline, useVolume } from './hooks.ts';
import { isSilent, mutePressed, SCRUB_SEND_DELAY_MS, scrubKey, spokenPosition } from './rules.ts';
import { stageSurface } from './surface.ts';

// The transport bar: play/pause, skip, the status, the scrubber, the own volume and
// full screen. Every stage command here waits for the realtime connection.

const LAG_SHOWN_MS = 1000;

export function TransportBar({
  stage,
  host,
  narrow,
}: {
  stage: StageState & { current: NonNullable<StageState['current']> };
  host: StageHost | null;
  narrow: boolean;
}) {
  const online = useOnline();
  const commands = useCommands(host);
  const view = useEngineView(host);
  const item = stage.current;
  const channelId = stage.channelId;
  const playing = stage.playback.status === 'playing';
  const mine = view.itemId === item.id && view.channelId === channelId;
  const toggleBusy = isBusy(commands, channelId, 'toggle');
  const skipBusy = isBusy(commands, channelId, 'skip');
  return (
    <div className="stage-bar" role="group" aria-label="Afspelen">
      <button
        type="button"
        className="stage-bar-btn"
        aria-label={playing ? 'Pauzeren, voor iedereen' : 'Afspelen, voor iedereen'}
        title={playing ? 'Pauzeren, voor iedereen' : 'Afspelen, voor iedereen'}
        disabled={!online || toggleBusy}
        onClick={() => host && void host.commands.toggle(stage)}
      >
        {playing ? <PauseGlyph /> : <PlayGlyph />}
      </button>
      <button
        type="button"
        className="stage-bar-btn"
        aria-label="Overslaan, voor iedereen"
        title="Overslaan, voor iedereen"
        disabled={!online || skipBusy}
        onClick={() => host && void host.commands.skip(channelId, item.id)}
      >
        <SkipGlyph />
      </button>
      {mine && <BarStatus host={host} view={view} source={item.media.source} />}
      <Scrubber stage={stage} host={host} online={online} narrow={narrow} />
      <VolumeControls host={host} narrow={narrow} />
      <FullScreenButton />
    </div>
  );
}

function BarStatus({
  host,
  view,
  source,
}: {
  host: StageHost | null;
  view: EngineView;
  source: string;
}) {
  const countdown = view.phase === 'countdown' && source === 'youtube' && view.startsAt !== null;
  useFrame(countdown);
  if (view.behindMs !== null && view.behindMs >= LAG_SHOWN_MS)
    return (
      <span className="stage-bar-status">
        Je loopt {Math.round(view.behindMs / 1000)} s achter{' '}
        <button type="button" className="link-btn" onClick={() => host?.engine.catchUp()}>
          Inhalen
        </button>
      </span>
    );
  if (countdown) {
    const left = Math.max(1, Math.ceil((view.startsAt! - serverNow()) / 1000));
    return <span className="stage-bar-status">Start over {left}</span>;
  }
  if (view.stalled === 'advert')
    return <span className="stage-bar-status">Reclame bij jou, daarna haak je aan</span>;
  return null;
}

function Scrubber({
  stage,
  host,
  online,
  narrow,
}: {
  stage: StageState & { current: NonNullable<StageState['current']> };
  host: StageHost | null;
  online: boolean;
  narrow: boolean;
}) {
  const item = stage.current;
  const duration = item.media.durationMs;
  const commands = useCommands(host);
  const pending = commands.pendingSeeks[stage.channelId];
  const pendingHere =
    pending !== undefined && pending.itemId === item.id ? pending.positionMs : null;
  const [drag, setDrag] = useState<number | null>(null);
  const [keyed, setKeyed] = useState<number | null>(null);
  const keyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const barRef = useRef<HTMLDivElement>(null);
  useFrame(true);
  useEffect(
    () => () => {
      if (keyTimer.current !== null) clearTimeout(keyTimer.current);
    },
    [],
  );
  const shared = stagePosition(stage, serverNow());
  const shown = drag ?? keyed ?? pendingHere ?? shared;
  const usable = duration !== null && online && host !== null;
  const fill = duration === null || duration === 0 ? 0 : Math.min(1, shown / duration);

  const valueAt = (clientX: number): number => {
    const rect = barRef.current!.getBoundingClientRect();
    const f = rect.width === 0 ? 0 : Math.min(1, Math.max(0, (clientX - rect.left) / rect.width));
    return f * (duration ?? 0);
  };
  const send = (to: number) =>
    host && void host.commands.seek(stage.channelId, item.id, Math.round(to));

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (!usable || e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setDrag(valueAt(e.clientX));
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (drag !== null) setDrag(valueAt(e.clientX));
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (drag === null) return;
    const to = valueAt(e.clientX);
    setDrag(null);
    send(to);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (!usable) return;
    const to = scrubKey(e.key, shown, duration);
    if (to === null) return;
    e.preventDefault();
    setKeyed(to);
    if (keyTimer.current !== null) clearTimeout(keyTimer.current);
    keyTimer.current = setTimeout(() => {
      keyTimer.current = null;
      setKeyed(null);
      send(to);
    }, SCRUB_SEND_DELAY_MS);
  };

  return (
    <div className="stage-scrub">
      <div
        ref={barRef}
        className={pendingHere !== null ? 'stage-scrub-bar stage-scrub-pending' : 'stage-scrub-bar'}
        role="slider"
        tabIndex={0}
        aria-label="Positie, voor iedereen"
        aria-valuemin={0}
        aria-valuemax={duration ?? 0}
        aria-valuenow={Math.round(shown)}
        aria-valuetext={spokenPosition(shown, duration)}
        aria-disabled={!usable || undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => setDrag(null)}
        onKeyDown={onKeyDown}
      >
        <div className="stage-scrub-fill" style={{ width: `${fill * 100}%` }} />
      </div>
      <span className="stage-scrub-time">
        {clockDuration(shown)}
        {duration !== null && !narrow && ` / ${clockDuration(duration)}`}
      </span>
    </div>
  );
}

function VolumeControls({ host, narrow }: { host: StageHost | null; narrow: boolean }) {
  const v = useVolume(host);
  const silent = isSilent(v);
  return (
    <div className="stage-volume">
      <button
        type="button"
        className="stage-bar-btn"
        aria-label={silent ? 'Geluid aan' : 'Geluid uit'}
        title={silent ? 'Geluid aan' : 'Geluid uit'}
        disabled={host === null}
        onClick={() => host?.setVolume(mutePressed(v), true)}
      >
        {silent ? <MutedGlyph /> : <SpeakerGlyph />}
      </button>
      {!narrow && (
        <input
          type="range"
          className="stage-volume-slider"
          min={0}
          max={100}
          aria-label="Je eigen volume"
          value={v.muted ? 0 : Math.round(v.volume * 100)}
          disabled={host === null}
          onChange={(e) =>
            host?.setVolume({ volume: Number(e.target.value) / 100, muted: false }, false)
          }
          onPointerUp={(e) =>
            host?.setVolume({ volume: Number(e.currentTarget.value) / 100, muted: false }, true)
          }
          onKeyUp={(e) =>
            host?.setVolume({ volume: Number(e.currentTarget.value) / 100, muted: false }, true)
          }
        />
      )}
    </div>
  );
}

function FullScreenButton() {
  const surface = stageSurface();
  const { fullScreen, placed } = useStore(surface.store);
  const label = fullScreen ? 'Volledig scherm uit' : 'Volledig scherm';
  return (
    <button
      type="button"
      className="stage-bar-btn"
      aria-label={label}
      title={label}
      disabled={!placed && !fullScreen}
      onClick={() => void surface.toggleFullScreen()}
    >
      <FullGlyph />
    </button>
  );
}

const glyph = (d: string) =>
  function Glyph() {
    return (
      <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
        <path d={d} />
      </svg>
    );
  };
export const PlayGlyph = glyph('M8 5v14l11-7z');
export const PauseGlyph = glyph('M6 5h4v14H6zM14 5h4v14h-4z');
const SkipGlyph = glyph('M6 5l9 7-9 7zM16 5h2v14h-2z');
const SpeakerGlyph = glyph('M4 9v6h4l5 4V5L8 9zM16 8a5 5 0 010 8v-2a3 3 0 000-4z');
const MutedGlyph = glyph(
  'M4 9v6h4l5 4V5L8 9zM16 9l1.5-1.5L20 10l2.5-2.5L24 9l-2.5 2.5L24 14l-1.5 1.5L20 13l-2.5 2.5L16 14l2.5-2.5z',
);
const FullGlyph = glyph('M4 4h6v2H6v4H4zM14 4h6v6h-2V6h-4zM4 14h2v4h4v2H4zM18 14h2v6h-6v-2h4z');

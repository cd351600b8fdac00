import type { MediaItem } from '@jabberden/contract';
import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { bridge } from '../../core/bridge/index.ts';
import { serverNow } from '../../core/gateway/index.ts';
import { modules } from '../../core/modules/registry.tsx';
import { uiStore } from '../../core/stores/ui.ts';
import { SOURCE_NAMES } from '../../core/ui/media.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import type { EngineView } from '../engine.ts';
import type { StageHost } from '../host.ts';
import { STAGE_ERROR_TITLES } from '../players/texts.ts';
import { useFrame } from './hooks.ts';
import { stageSurface } from './surface.ts';
import { Thumb } from './Thumb.tsx';

// The status over the picture, for the item the engine plays: loading, the countdown,
// stalls, failures, and the cover while only sound plays.

const COUNTDOWN_SHOWN_FROM_MS = 1200;

/** Opens an item's page in the system browser; a failure shows as a toast. */
export function openPage(url: string): void {
  bridge.openWebAddress(url).catch((error: unknown) => toast.error({ failure: error }));
}

export function openLibrary(): void {
  if (uiStore.getState().sidePanel !== 'library') uiStore.getState().toggleSidePanel('library');
}

export function SurfaceOverlays({
  media,
  view,
  host,
  thumb,
}: {
  media: MediaItem;
  view: EngineView;
  host: StageHost | null;
  thumb: string | null;
}) {
  return createPortal(
    <Overlay media={media} view={view} host={host} thumb={thumb} />,
    stageSurface().overlay,
  );
}

function Overlay({
  media,
  view,
  host,
  thumb,
}: {
  media: MediaItem;
  view: EngineView;
  host: StageHost | null;
  thumb: string | null;
}) {
  const source = SOURCE_NAMES[media.source];
  const embedded = media.source === 'youtube' || media.source === 'soundcloud';
  const rest =
    media.kind === 'audio' ? 'De rest luistert gewoon verder.' : 'De rest kijkt gewoon verder.';
  // The countdown shows only when it had time left enough as it first came up.
  const countdownFor = useRef<{ itemId: string | null; show: boolean }>({
    itemId: null,
    show: false,
  });
  const inCountdown =
    view.phase === 'countdown' && media.source !== 'youtube' && view.startsAt !== null;
  useFrame(inCountdown);
  if (inCountdown && countdownFor.current.itemId !== view.itemId)
    countdownFor.current = {
      itemId: view.itemId,
      show: view.startsAt! - serverNow() > COUNTDOWN_SHOWN_FROM_MS,
    };

  if (view.phase === 'loading')
    return (
      <div className="stage-overlay stage-overlay-dim">
        {!view.video && <Thumb className="stage-overlay-thumb" src={thumb} />}
        <span className="spinner" aria-hidden="true" />
        <span>Even laden…</span>
      </div>
    );
  if (inCountdown && countdownFor.current.show) {
    const left = Math.max(1, Math.ceil((view.startsAt! - serverNow()) / 1000));
    return (
      <div className="stage-overlay stage-overlay-dim">
        <span className="stage-countdown" aria-hidden="true">
          {left}
        </span>
        <span aria-hidden="true">Daar gaan we</span>
        <span className="visually-hidden" role="status">
          Het begint zo, voor iedereen tegelijk.
        </span>
      </div>
    );
  }
  if (view.phase === 'playing' && view.stalled === 'buffering' && media.source !== 'youtube')
    return (
      <div className="stage-overlay">
        <span className="spinner" aria-hidden="true" />
        <span>Even bijladen…</span>
      </div>
    );
  if (view.phase === 'failed' && view.error) {
    const code = view.error.code;
    if (embedded && code === 'needs_gesture')
      return <div className="stage-overlay-banner">Klik op de speler om mee te kijken</div>;
    let action: { label: string; run: () => void };
    if (code === 'needs_gesture') action = { label: 'Kijk mee', run: () => host?.engine.retry() };
    else if (code === 'unavailable' || code === 'not_embeddable')
      action = { label: `Op ${source} openen`, run: () => openPage(media.url) };
    else if (code === 'not_linked') action = { label: 'Naar de bibliotheek', run: openLibrary };
    else action = { label: 'Opnieuw proberen', run: () => host?.engine.retry() };
    return (
      <div className="stage-overlay stage-overlay-solid" role="alert">
        <strong className="stage-overlay-title">{STAGE_ERROR_TITLES[code]}</strong>
        <span>{view.error.message}</span>
        <span className="stage-overlay-note">{rest}</span>
        <button type="button" className="btn btn-secondary btn-small" onClick={action.run}>
          {action.label}
        </button>
      </div>
    );
  }
  if (view.phase === 'unsupported')
    return (
      <div className="stage-overlay stage-overlay-solid" role="alert">
        <strong className="stage-overlay-title">Dat kan deze app (nog) niet</strong>
        <span>
          {media.source === 'spotify'
            ? 'Spotify speelt via je eigen Spotify-app, en die koppeling is hier niet geladen.'
            : `${source} afspelen lukt in deze app niet.`}
        </span>
        <span className="stage-overlay-note">{rest}</span>
        <button
          type="button"
          className="btn btn-secondary btn-small"
          onClick={() => openPage(media.url)}
        >
          Op {source} openen
        </button>
      </div>
    );
  // Only sound (or a player without a picture): the cover stands in for the picture.
  if (!view.video && !embedded && thumb && (view.phase === 'playing' || view.phase === 'paused'))
    return (
      <div className="stage-overlay stage-overlay-audio">
        <Thumb className="stage-cover" src={thumb} />
      </div>
    );
  return null;
}

/** Opens the library panel with this link in its paste box. */
export const previewLink = (text: string): void => void modules.library.previewLink(text);

import { useEffect, useReducer } from 'react';
import { useStore } from 'zustand';
import { gateway } from '../seams.ts';
import { bannerShown, connectionStore } from '../stores/connection.ts';
import { AlertIcon } from '../ui/icons.tsx';

/** Seconds until the next attempt, never below 1. */
export const secondsUntil = (retryAt: number, now: number) =>
  Math.max(1, Math.ceil((retryAt - now) / 1000));

/** Redrawn every 500 ms; the time is read at each draw, so a new retry time shows at once. */
function Countdown({ retryAt }: { retryAt: number }) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const timer = window.setInterval(redraw, 500);
    return () => window.clearInterval(timer);
  }, []);
  return <>{secondsUntil(retryAt, Date.now())}</>;
}

/** The shell's banner area: shown while the connection to the service is being restored. */
export function ConnectionBanner() {
  const state = useStore(connectionStore);
  if (!bannerShown(state)) return null;
  const { status } = state;
  return (
    <div className={`banner banner-${status.state}`} role="status">
      {status.state === 'waiting' ? (
        <>
          <AlertIcon size={16} className="banner-icon" />
          <span>
            Geen verbinding met de server. Over <Countdown retryAt={status.retryAt} /> s proberen we
            het opnieuw.
          </span>
          <button
            type="button"
            className="btn btn-small btn-secondary"
            onClick={() => gateway().retryNow()}
          >
            Nu proberen
          </button>
        </>
      ) : (
        <>
          <span className="spinner" aria-hidden="true" />
          <span>Verbinding maken met de server…</span>
        </>
      )}
    </div>
  );
}

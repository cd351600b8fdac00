import { useEffect, useReducer, useRef } from 'react';
import { useStore } from 'zustand';
import { gateway } from '../seams.ts';
import { bannerShown, connectionStore } from '../stores/connection.ts';
import { focusLost } from '../ui/focus.ts';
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

/** What the banner's live region says, once for a whole outage, whatever the attempts in between. */
const CONNECTION_LOST = 'Geen verbinding met de server.';

/**
 * The shell's banner area: shown while the connection to the service is being restored.
 * The live region stays mounted and changes only when an outage begins or ends; the
 * countdown and the switching between waiting and connecting are on screen only.
 */
export function ConnectionBanner() {
  const state = useStore(connectionStore);
  const shown = bannerShown(state);
  const { status } = state;
  // "Nu proberen" goes while its attempt runs. The focus it had comes back to it when the
  // attempt fails, or goes to the room when the connection is back.
  const retry = useRef<HTMLButtonElement>(null);
  const pressed = useRef(false);
  useEffect(() => {
    if (!pressed.current || status.state === 'connecting') return;
    pressed.current = false;
    if (!focusLost()) return;
    if (status.state === 'waiting') retry.current?.focus();
    else document.querySelector<HTMLElement>('.shell-room')?.focus();
  }, [status.state]);
  return (
    <>
      <p className="visually-hidden" role="status">
        {shown ? CONNECTION_LOST : ''}
      </p>
      {shown && (
        <div className={`banner banner-${status.state}`}>
          {status.state === 'waiting' ? (
            <>
              <AlertIcon size={16} className="banner-icon" />
              <span>
                {CONNECTION_LOST} Over <Countdown retryAt={status.retryAt} /> s proberen we het
                opnieuw.
              </span>
              <button
                ref={retry}
                type="button"
                className="btn btn-small btn-secondary"
                onClick={() => {
                  pressed.current = true;
                  gateway().retryNow();
                }}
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
      )}
    </>
  );
}

import { useEffect, useState } from 'react';
import { createReadingTracker, createReadTimer } from '../channels/reading.ts';
import { useSearchCovering } from '../search/useSearchCovering.ts';
import type { TimelineDeps } from './deps.ts';

// The timeline's part in reading: it tells the reading rules where its list stands.

const windowActive = () => document.visibilityState === 'visible' && document.hasFocus();

export function useWindowActive(): boolean {
  const [active, setActive] = useState(windowActive);
  useEffect(() => {
    const update = () => setActive(windowActive());
    window.addEventListener('focus', update);
    window.addEventListener('blur', update);
    document.addEventListener('visibilitychange', update);
    return () => {
      window.removeEventListener('focus', update);
      window.removeEventListener('blur', update);
      document.removeEventListener('visibilitychange', update);
    };
  }, []);
  return active;
}

const MODAL = '[role="dialog"][data-state="open"], [role="alertdialog"][data-state="open"]';
const modalOpen = () => document.querySelector(MODAL) !== null;

/** Whether a modal dialog, or the search panel, lies over the list (dialogs are portalled into the body). */
export function useCovered(): boolean {
  const bySearch = useSearchCovering();
  const [covered, setCovered] = useState(modalOpen);
  useEffect(() => {
    const observer = new MutationObserver(() => setCovered(modalOpen()));
    observer.observe(document.body, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['data-state', 'role'],
    });
    return () => observer.disconnect();
  }, []);
  return covered || bySearch;
}

export interface ListStanding {
  channelId: string;
  /** The shown stretch reaches the live end. */
  liveEnd: boolean;
  atBottom: boolean;
  /** The newest stored message, while the live end is shown. */
  newestStored: string | null;
}

/** Drives `readingNewest` and the marking read from where the list stands. */
export function useListReading(deps: TimelineDeps, standing: ListStanding): void {
  const active = useWindowActive();
  const covered = useCovered();
  const [tracker] = useState(() =>
    createReadingTracker((channelId, yes) => deps.setReadingNewest(channelId, yes), deps.timers),
  );
  const [timer] = useState(() =>
    createReadTimer((channelId, messageId) => deps.markRead(channelId, messageId), deps.timers),
  );
  useEffect(
    () => () => {
      tracker.dispose();
      timer.dispose();
    },
    [tracker, timer],
  );
  const { channelId, liveEnd, atBottom, newestStored } = standing;
  useEffect(() => {
    const distanceFromBottom = atBottom ? 0 : Number.POSITIVE_INFINITY;
    tracker.update({ channelId, covered, liveEnd, distanceFromBottom });
    timer.update({
      channelId,
      covered,
      liveEnd,
      distanceFromBottom,
      windowActive: active,
      newestStored,
    });
  }, [tracker, timer, channelId, covered, liveEnd, atBottom, active, newestStored]);
}

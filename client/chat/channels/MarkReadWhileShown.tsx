import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { history as pageHistory, type HistoryStore } from '../history/index.ts';
import { markRead as pageMarkRead } from './install.ts';
import { createReadTimer, type Timers } from './reading.ts';

const windowActive = () => document.visibilityState === 'visible' && document.hasFocus();

function useWindowActive(): boolean {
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

/**
 * While a channel's chat is shown, holds its newest page and marks its newest stored
 * message read once the window is in front. Until the message list reports its own
 * position, the chat counts as scrolled to the live end.
 */
export function MarkReadWhileShown({
  channelId,
  history = pageHistory,
  markRead = pageMarkRead,
  timers,
}: {
  channelId: string;
  history?: HistoryStore;
  markRead?: (channelId: string, messageId: string) => unknown;
  timers?: Timers;
}) {
  const active = useWindowActive();
  const live = useStore(history.store, () => history.isLive(channelId));
  const newest = useStore(history.store, () => history.newestStored(channelId));
  const [timer] = useState(() => createReadTimer((id, m) => markRead(id, m), timers));

  useEffect(() => {
    const release = history.observe(channelId);
    if (!history.isLive(channelId)) history.loadNewest(channelId).catch(() => {});
    return release;
  }, [history, channelId]);

  useEffect(() => () => timer.dispose(), [timer]);

  useEffect(() => {
    timer.update({
      channelId,
      covered: false,
      liveEnd: live,
      distanceFromBottom: 0,
      windowActive: active,
      newestStored: newest,
    });
  }, [timer, channelId, live, active, newest]);

  return null;
}

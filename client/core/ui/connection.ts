import { useEffect, useRef, useState } from 'react';
import { connectionStore } from '../stores/connection.ts';

/**
 * Calls `onReconnect` each time the gateway is ready again after having been away while
 * the component was shown. What a screen said about a failed call before that (no
 * connection, a refusal of a moment ago) no longer holds, and goes.
 */
export function useReconnected(onReconnect: () => void): void {
  const latest = useRef(onReconnect);
  latest.current = onReconnect;
  useEffect(
    () =>
      connectionStore.subscribe((now, before) => {
        if (now.status.state === 'ready' && before.status.state !== 'ready') latest.current();
      }),
    [],
  );
}

/** What a failed call said, for a screen to show until it is replaced, cleared or reconnected. */
export function useCallFailure(): [string | null, (text: string | null) => void] {
  const [text, setText] = useState<string | null>(null);
  useReconnected(() => setText(null));
  return [text, setText];
}

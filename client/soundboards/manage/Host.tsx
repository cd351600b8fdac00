import { useEffect } from 'react';
import { useStore } from 'zustand';
import { lazyScreen } from '../../core/modules/lazyScreen.tsx';
import { closeRequest, manageRequests } from './store.ts';
import type { ScreensProps } from './ManageScreens.tsx';

// The management screens load as their own chunk the first time one is asked for.
const Screens = lazyScreen<ScreensProps>(() =>
  import('./ManageScreens.tsx').then((m) => ({ default: m.ManageScreens })),
);

/** Draws what the section asked the management screens for, in the section's channel. */
export function ManageHost({
  channelId,
  channelName,
}: {
  channelId: string;
  channelName: string | null;
}) {
  const open = useStore(manageRequests, (s) => s.open);
  const serial = useStore(manageRequests, (s) => s.serial);
  // Another channel's section starts with nothing open.
  useEffect(() => closeRequest, [channelId]);
  if (!open) return null;
  return (
    <Screens
      key={serial}
      request={open}
      channelId={channelId}
      channelName={channelName}
      onClose={closeRequest}
    />
  );
}

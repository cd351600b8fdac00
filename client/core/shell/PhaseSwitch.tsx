import { useEffect } from 'react';
import { bridge } from '../bridge/index.ts';
import { navigate, registerPath, resetPath } from '../routing/location.ts';
import { sessionStore, useSession } from '../session/index.ts';
import { toast } from '../ui/toast/toasts.ts';
import { AppShell } from './AppShell.tsx';
import { openResetLinkDialog, ResetLinkDialog } from './dialogs.tsx';
import { OutdatedScreen } from './OutdatedScreen.tsx';
import { SignedOutRoutes } from './SignedOutRoutes.tsx';
import { Splash } from './Splash.tsx';

/**
 * Invite and reset links are taken once the session is known; links that
 * came earlier wait in the bridge (the newest of each kind).
 */
function useDeepLinks(ready: boolean): void {
  useEffect(() => {
    if (!ready) return;
    const signedIn = () => sessionStore.getState().auth.phase === 'signedIn';
    const offInvite = bridge.deepLinks.on('invite', ({ code }) => {
      if (signedIn()) {
        toast.info({ title: 'Je bent al binnen', description: 'Deze uitnodiging is voor iemand die nog geen account heeft.' });
      } else {
        navigate(registerPath(code));
      }
    });
    const offReset = bridge.deepLinks.on('reset', ({ token }) => {
      if (signedIn()) openResetLinkDialog(token);
      else navigate(resetPath(token));
    });
    return () => {
      offInvite();
      offReset();
    };
  }, [ready]);
}

export function PhaseSwitch() {
  const outdated = useSession((s) => s.outdated !== null);
  const phase = useSession((s) => s.auth.phase);
  useDeepLinks(phase !== 'restoring');

  if (outdated) return <OutdatedScreen />;
  if (phase === 'restoring') return <Splash />;
  if (phase === 'signedOut') return <SignedOutRoutes />;
  return (
    <>
      <AppShell />
      <ResetLinkDialog />
    </>
  );
}

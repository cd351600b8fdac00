import { lazy, Suspense, useEffect, type ComponentType } from 'react';
import { bridge } from '../bridge/index.ts';
import { navigate, registerPath, resetPath } from '../routing/location.ts';
import { sessionStore, useSession } from '../session/index.ts';
import { OutdatedScreen } from '../shell/OutdatedScreen.tsx';
import { Splash } from '../shell/Splash.tsx';
import { SignedOutRoutes } from '../signin/SignedOutRoutes.tsx';
import { openResetLinkDialog } from '../stores/dialogs.ts';
import { toast } from '../ui/toast/toasts.ts';

// The signed-in screens (the shell, its dialogs and the features it places) are a chunk
// of their own: a start needs only the splash or the sign-in screens, so the shell's code
// is loaded while the session is being restored rather than before the first render.
let shell: ComponentType | null = null;
let shellLoading: Promise<ComponentType> | null = null;

/** Loads the signed-in screens; once loaded, they render without a fallback. */
export function preloadShell(): Promise<void> {
  // A failed load is tried again the next time.
  shellLoading ??= import('./signedIn.tsx').then(
    ({ plugSignedInFeatures, SignedInScreens }) => {
      plugSignedInFeatures();
      return (shell = SignedInScreens);
    },
    (error: unknown) => {
      shellLoading = null;
      throw error;
    },
  );
  return shellLoading.then(() => undefined);
}

const SignedInScreens = lazy(() => {
  // Already loaded: a thenable that answers at once, so React renders without suspending.
  if (shell) {
    const screens = shell;
    return {
      then: (done: (module: { default: ComponentType }) => void) => done({ default: screens }),
    } as never;
  }
  return preloadShell().then(() => ({ default: shell as ComponentType }));
});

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
        toast.info({
          title: 'Je bent al binnen',
          description: 'Deze uitnodiging is voor iemand die nog geen account heeft.',
        });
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
  // Once the first screen is up, fetch the shell, so signing in does not wait for it.
  useEffect(() => {
    preloadShell().catch(() => {
      // A failed load shows, through the crash boundary, when the shell is first rendered.
    });
  }, []);

  if (outdated) return <OutdatedScreen />;
  if (phase === 'restoring') return <Splash />;
  if (phase === 'signedOut') return <SignedOutRoutes />;
  // Until the shell has loaded, the splash stays.
  return (
    <Suspense fallback={<Splash />}>
      <SignedInScreens />
    </Suspense>
  );
}

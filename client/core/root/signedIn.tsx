import { accountModule } from '../account/index.ts';
import { plugModule } from '../modules/registry.tsx';
import { roomModule } from '../room/index.ts';
import { AppShell } from '../shell/AppShell.tsx';
import { ResetLinkDialog } from '../signin/ResetLinkDialog.tsx';

// The signed-in screens: a chunk of its own, with the core features the shell places.

/** Plugs the room and the account sections into the registry; call before the first render. */
export function plugSignedInFeatures(): void {
  plugModule('room', roomModule);
  plugModule('account', accountModule);
}

export function SignedInScreens() {
  return (
    <>
      <AppShell />
      <ResetLinkDialog />
    </>
  );
}

import { useEffect } from 'react';
import { useStore } from 'zustand';
import { dialogStore } from '../stores/dialogs.ts';
import { SmallDialog } from '../ui/dialogs.tsx';
import { toast } from '../ui/toast/toasts.ts';
import { ResetForm } from './Reset.tsx';

/** A reset link that arrives while signed in: the reset form in a dialog. */
export function ResetLinkDialog() {
  const token = useStore(dialogStore, (s) => s.resetToken);
  const close = () => dialogStore.setState({ resetToken: null });
  // The token lives only while the signed-in frame does.
  useEffect(() => close, []);
  return (
    <SmallDialog
      open={token !== null}
      onClose={close}
      title="Een herstellink"
      description="Hiermee kies je een nieuw wachtwoord voor het account waarvoor de link is gemaakt. Is dat het jouwe, dan log je daarna overal opnieuw in, ook hier."
    >
      {token !== null && (
        <ResetForm
          key={token}
          token={token}
          onDone={() => {
            close();
            toast.success({ title: 'Nieuw wachtwoord opgeslagen' });
          }}
        />
      )}
    </SmallDialog>
  );
}

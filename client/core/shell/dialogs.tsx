import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { ResetForm } from '../signin/Reset.tsx';
import { useDialogFocus } from '../ui/focus.ts';
import { CloseIcon } from '../ui/icons.tsx';
import { toast } from '../ui/toast/toasts.ts';
import { dialogStore } from './dialogStore.ts';

// Dialogs the shell opens on behalf of features: the new-channel dialog and
// the reset-link dialog. Their forms belong to those features.

export { dialogStore, openNewChannelDialog, openResetLinkDialog } from './dialogStore.ts';

export function SmallDialog({
  open,
  onClose,
  title,
  description,
  children,
}: {
  open: boolean;
  onClose: () => void;
  title: string;
  description?: string;
  children?: ReactNode;
}) {
  const focus = useDialogFocus();
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog dialog-small"
          {...focus}
          {...(description ? {} : { 'aria-describedby': undefined })}
        >
          <div className="dialog-head">
            <Dialog.Title className="dialog-title">{title}</Dialog.Title>
            <Dialog.Close className="icon-btn" aria-label="Sluiten">
              <CloseIcon size={18} />
            </Dialog.Close>
          </div>
          {description && <Dialog.Description className="dialog-description">{description}</Dialog.Description>}
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function NewChannelDialog() {
  const open = useStore(dialogStore, (s) => s.newChannel);
  return (
    <SmallDialog
      open={open}
      onClose={() => dialogStore.setState({ newChannel: false })}
      title="Kanaal maken"
      description="Hier komt het formulier voor de naam en het onderwerp van het nieuwe kanaal."
    />
  );
}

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

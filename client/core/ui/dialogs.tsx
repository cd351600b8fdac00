import * as Dialog from '@radix-ui/react-dialog';
import type { ReactNode } from 'react';
import { Button } from './Button.tsx';
import { useDialogFocus } from './focus.ts';
import { FormError } from './form.tsx';
import { CloseIcon } from './icons.tsx';

/** A small dialog with a title, a close button, maybe a description, then its content. */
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
          {description && (
            <Dialog.Description className="dialog-description">{description}</Dialog.Description>
          )}
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** Asks before a change that cannot be taken back; stays open, and busy, while it runs. */
export function ConfirmDialog({
  open,
  title,
  description,
  confirm,
  busy,
  error,
  onConfirm,
  onClose,
}: {
  open: boolean;
  title: string;
  description: string;
  confirm: string;
  busy: boolean;
  error?: string | null;
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <SmallDialog
      open={open}
      onClose={() => !busy && onClose()}
      title={title}
      description={description}
    >
      <FormError message={error ?? null} />
      <div className="dialog-buttons">
        <Button className="btn btn-secondary" onClick={onClose} disabled={busy}>
          Laat maar
        </Button>
        <Button className="btn btn-danger" onClick={onConfirm} busy={busy}>
          {confirm}
        </Button>
      </div>
    </SmallDialog>
  );
}

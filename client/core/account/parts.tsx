import { useEffect, useState, type ReactNode } from 'react';
import { serverNow } from '../gateway/index.ts';
import { SmallDialog } from '../shell/dialogs.tsx';
import { FormError } from '../signin/form.tsx';
import { Button } from '../ui/Button.tsx';
import { FOCUS_HOME } from '../ui/focus.ts';
import { toast } from '../ui/toast/toasts.ts';

/**
 * One block of a settings section: a heading, maybe an action beside it, the content.
 * It takes the focus when the control that had it goes away (an ended session, a revoked invite).
 */
export function Card({
  title,
  action,
  children,
}: {
  title: string;
  action?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="acct-card" aria-label={title} {...FOCUS_HOME}>
      <div className="acct-card-head">
        <h3 className="acct-card-title">{title}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

/**
 * The accessible name of a button that each row of a list has: its text and what it
 * acts on, so that no two buttons on a page share one name.
 */
export function forWhat(action: string, subject: string): string {
  return `${action}: ${subject}`;
}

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
      <div className="acct-dialog-buttons">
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

/** Puts a link on the clipboard and says whether that worked. */
export async function copyLink(text: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(text);
    toast.success({ title: 'Link gekopieerd' });
  } catch {
    toast.error({ title: 'Kopiëren lukte niet. Selecteer de link en kopieer hem zelf.' });
  }
}

/**
 * The service clock's time at this render; the screen renders again every
 * `everyMs` so relative times move on.
 */
export function useNow(everyMs = 60_000): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((t) => t + 1), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  return serverNow();
}

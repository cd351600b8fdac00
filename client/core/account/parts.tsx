import { useEffect, useState, type ReactNode } from 'react';
import { serverNow } from '../gateway/index.ts';
import { SmallDialog } from '../shell/dialogs.tsx';
import { toast } from '../ui/toast/toasts.ts';

/** One block of a settings section: a heading, maybe an action beside it, the content. */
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
    <section className="acct-card" aria-label={title}>
      <div className="acct-card-head">
        <h3 className="acct-card-title">{title}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

export function SectionHead({ title, text }: { title: string; text: string }) {
  return (
    <header className="section-head">
      <h2 className="section-title">{title}</h2>
      <p className="section-text">{text}</p>
    </header>
  );
}

export function Busy() {
  return <span className="spinner" aria-hidden="true" />;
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
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      <div className="acct-dialog-buttons">
        <button type="button" className="btn btn-secondary" onClick={onClose} disabled={busy}>
          Laat maar
        </button>
        <button
          type="button"
          className="btn btn-danger"
          onClick={onConfirm}
          disabled={busy}
          aria-busy={busy || undefined}
        >
          {busy && <Busy />}
          {confirm}
        </button>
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

const svg = (size: number, children: ReactNode) => (
  <svg
    width={size}
    height={size}
    viewBox="0 0 24 24"
    fill="none"
    stroke="currentColor"
    strokeWidth={1.8}
    strokeLinecap="round"
    strokeLinejoin="round"
    aria-hidden="true"
    focusable="false"
  >
    {children}
  </svg>
);

export const PhoneIcon = ({ size = 18 }: { size?: number }) =>
  svg(
    size,
    <>
      <rect x="7" y="2.5" width="10" height="19" rx="2" />
      <path d="M11 18.5h2" />
    </>,
  );
export const ComputerIcon = ({ size = 18 }: { size?: number }) =>
  svg(
    size,
    <>
      <rect x="3" y="4" width="18" height="12" rx="1.5" />
      <path d="M8 20h8M12 16v4" />
    </>,
  );
export const MoreIcon = ({ size = 18 }: { size?: number }) =>
  svg(
    size,
    <>
      <circle cx="5" cy="12" r="1" />
      <circle cx="12" cy="12" r="1" />
      <circle cx="19" cy="12" r="1" />
    </>,
  );
export const CopyIcon = ({ size = 16 }: { size?: number }) =>
  svg(
    size,
    <>
      <rect x="9" y="9" width="11" height="11" rx="2" />
      <path d="M5 15V5a2 2 0 0 1 2-2h8" />
    </>,
  );

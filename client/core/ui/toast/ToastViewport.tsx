import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { AlertIcon, CheckIcon, CloseIcon, InfoIcon } from '../icons.tsx';
import { toast, toastStore, visibleToasts, type Toast } from './toasts.ts';

const ICONS = { info: InfoIcon, success: CheckIcon, error: AlertIcon } as const;

function ToastCard({ item }: { item: Toast }) {
  const [paused, setPaused] = useState(false);
  const remaining = useRef(item.duration);

  // The clock runs only while the toast is on screen and not hovered or focused.
  useEffect(() => {
    if (item.duration === 0 || paused) return;
    const started = Date.now();
    const timer = window.setTimeout(() => toast.close(item.id), remaining.current);
    return () => {
      window.clearTimeout(timer);
      remaining.current = Math.max(0, remaining.current - (Date.now() - started));
    };
  }, [item.id, item.duration, paused]);

  const Icon = ICONS[item.kind];
  return (
    <li
      className={`toast toast-${item.kind}`}
      role={item.kind === 'error' ? 'alert' : 'status'}
      onMouseEnter={() => setPaused(true)}
      onMouseLeave={() => setPaused(false)}
      onFocus={() => setPaused(true)}
      onBlur={() => setPaused(false)}
    >
      <Icon className="toast-icon" size={18} />
      <div className="toast-body">
        <p className="toast-title">{item.title}</p>
        {item.description && <p className="toast-description">{item.description}</p>}
        {item.action && (
          <button
            type="button"
            className="toast-action"
            onClick={() => {
              item.action?.run();
              toast.close(item.id);
            }}
          >
            {item.action.label}
          </button>
        )}
      </div>
      <button type="button" className="icon-btn toast-close" aria-label="Sluiten" onClick={() => toast.close(item.id)}>
        <CloseIcon size={16} />
      </button>
    </li>
  );
}

/** Stacks toasts upwards from the lower right corner. */
export function ToastViewport() {
  const toasts = useStore(toastStore, (s) => s.toasts);
  const shown = visibleToasts(toasts);
  return (
    <ol className="toasts" aria-live="polite">
      {shown.map((item) => (
        <ToastCard key={item.id} item={item} />
      ))}
    </ol>
  );
}

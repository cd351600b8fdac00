import { createStore } from 'zustand/vanilla';
import { failureMessage } from '../failure.ts';

type ToastKind = 'info' | 'success' | 'error';

interface ToastAction {
  label: string;
  run: () => void;
}

interface ToastInput {
  title: string;
  description?: string;
  action?: ToastAction;
  /** Milliseconds on screen; 0 keeps it until closed. */
  duration?: number;
}

export interface Toast extends Required<Pick<ToastInput, 'title' | 'duration'>> {
  id: number;
  kind: ToastKind;
  description: string | null;
  action: ToastAction | null;
  /** Error toasts go before the others when the stack is full. */
  priority: number;
}

const TOAST_DURATION = { info: 4000, success: 4000, error: 8000 } as const;
const MAX_VISIBLE_TOASTS = 4;

export const toastStore = createStore<{ toasts: Toast[] }>(() => ({ toasts: [] }));

let nextId = 1;

function show(kind: ToastKind, input: ToastInput): number {
  const id = nextId++;
  const toast: Toast = {
    id,
    kind,
    title: input.title,
    description: input.description ?? null,
    action: input.action ?? null,
    duration: input.duration ?? TOAST_DURATION[kind],
    priority: kind === 'error' ? 1 : 0,
  };
  toastStore.setState((s) => ({ toasts: [...s.toasts, toast] }));
  return id;
}

type ErrorToastInput = ToastInput | (Omit<ToastInput, 'title'> & { failure: unknown });

/** The page's one toast service. Each call returns an id that closes the toast early. */
export const toast = {
  info: (input: ToastInput) => show('info', input),
  success: (input: ToastInput) => show('success', input),
  error(input: ErrorToastInput): number {
    if ('failure' in input) {
      const { failure, ...rest } = input;
      return show('error', { ...rest, title: failureMessage(failure) });
    }
    return show('error', input);
  },
  close(id: number): void {
    toastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
  },
};

/** The toasts on screen: errors first, then by age, at most four. */
export function visibleToasts(toasts: readonly Toast[]): Toast[] {
  return [...toasts].sort((a, b) => b.priority - a.priority || a.id - b.id).slice(0, MAX_VISIBLE_TOASTS);
}

import { useCallback, useEffect, useRef, useState } from 'react';

// Where the focus goes when the control that held it goes away: a dialog closes, a row
// is removed, a form step is replaced. Left alone, the browser drops it to the page's
// body and a keyboard or screen-reader user starts again from the top.

/** Containers that can take the focus themselves (`tabIndex={-1}`) when what was inside is gone. */
export const FOCUS_HOME = { 'data-focus-home': '', tabIndex: -1 } as const;

interface HeldFocus {
  /** Hands the focus back: to the element if it is still there, else to the nearest home around it. */
  restore(): void;
  /** The same, only when the focus has fallen to the body meanwhile. */
  restoreIfLost(): void;
}

/** Whether the focus has fallen to the page's body (or nowhere). */
export function focusLost(): boolean {
  const el = document.activeElement;
  return !el || el === document.body || !el.isConnected;
}

function tryFocus(el: HTMLElement): boolean {
  if (!el.isConnected) return false;
  el.focus();
  return document.activeElement === el;
}

/** Remembers `from` (the focused element by default) and the homes around it, while they exist. */
function holdFocus(from: Element | null = document.activeElement): HeldFocus {
  const places: HTMLElement[] = [];
  if (from instanceof HTMLElement && from !== document.body) {
    places.push(from);
    for (let home = from.parentElement?.closest<HTMLElement>('[data-focus-home]'); home;) {
      places.push(home);
      home = home.parentElement?.closest<HTMLElement>('[data-focus-home]');
    }
  }
  const restore = () => void places.some(tryFocus);
  return {
    restore,
    restoreIfLost: () => {
      if (focusLost()) restore();
    },
  };
}

/**
 * For a Radix dialog's content: the focus returns to where it was when the dialog opened,
 * or, when that control went away meanwhile (an ended session, a removed row), near it.
 */
export function useDialogFocus() {
  const held = useRef<HeldFocus | null>(null);
  return {
    onOpenAutoFocus: (event: Event) => {
      held.current = holdFocus();
      // A dialog with a form starts in its first field, not on the close button before it.
      const content = event.currentTarget instanceof HTMLElement ? event.currentTarget : null;
      const field = content?.querySelector<HTMLElement>(
        'input:not([type=hidden]):not(:disabled), textarea:not(:disabled), select:not(:disabled)',
      );
      if (field) {
        event.preventDefault();
        field.focus();
      }
    },
    onCloseAutoFocus: (event: Event) => {
      event.preventDefault();
      held.current?.restore();
      held.current = null;
    },
  };
}

/** Moves the focus to an element after the coming render, which may be the one that makes it. */
export function useFocusNext(): (target: () => HTMLElement | null | undefined) => void {
  const [request, setRequest] = useState<{ target: () => HTMLElement | null | undefined } | null>(
    null,
  );
  useEffect(() => {
    request?.target()?.focus();
  }, [request]);
  return useCallback((target) => setRequest({ target }), []);
}

/**
 * Runs an action that may take its own control away (a row that is removed once it is done);
 * after the render that follows, a focus that fell to the body goes back near where it was.
 */
export function useKeepFocus(): <T>(action: () => Promise<T>) => Promise<T> {
  const [held, setHeld] = useState<HeldFocus | null>(null);
  useEffect(() => {
    held?.restoreIfLost();
  }, [held]);
  return useCallback(async (action) => {
    const hold = holdFocus();
    try {
      return await action();
    } finally {
      setHeld(hold);
    }
  }, []);
}

/**
 * For menu items that open a dialog: the dialog opens once the menu has closed and handed the
 * focus back, so that the dialog knows where to return it. A menu without a focusable button
 * of its own (a context menu) hands it to `focusBack`.
 */
export function useMenuFollowUp(focusBack?: () => HTMLElement | null) {
  const pending = useRef<(() => void) | null>(null);
  return {
    /** For an item's `onSelect`. */
    after: (run: () => void) => () => {
      pending.current = run;
    },
    /** For the menu content's `onCloseAutoFocus`. */
    onCloseAutoFocus: (event: Event) => {
      const run = pending.current;
      pending.current = null;
      if (!run) return;
      const target = focusBack?.();
      if (target) {
        event.preventDefault();
        target.focus();
      }
      // The menu's own hand-back runs right after this handler.
      queueMicrotask(run);
    },
  };
}

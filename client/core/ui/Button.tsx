import type { ComponentProps } from 'react';

interface ButtonProps extends ComponentProps<'button'> {
  /** A call is running: a spinner shows and presses are ignored. */
  busy?: boolean;
}

/**
 * A button that keeps the focus when it cannot be used. `disabled` and `busy` mark it
 * `aria-disabled` and ignore presses rather than disabling it: a disabled button drops
 * the focus to the page's body, mid-way through what the user was doing.
 */
export function Button({
  busy = false,
  disabled = false,
  type = 'button',
  onClick,
  children,
  ...rest
}: ButtonProps) {
  const off = busy || disabled;
  return (
    <button
      {...rest}
      type={type}
      aria-disabled={off || undefined}
      aria-busy={busy || undefined}
      onClick={(event) => {
        // Also keeps a submit button from submitting, by click or by Enter in a field.
        if (off) event.preventDefault();
        else onClick?.(event);
      }}
    >
      {busy && <span className="spinner" aria-hidden="true" />}
      {children}
    </button>
  );
}

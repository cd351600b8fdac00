import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useRef,
  useState,
  type FormEvent,
  type InputHTMLAttributes,
  type ReactNode,
} from 'react';
import { failureText } from '../api/index.ts';
import { Button } from './Button.tsx';
import { useReconnected } from './connection.ts';
import type { FieldErrors } from './validation.ts';

/**
 * Values, one error per field, one error for the form, and a busy flag. Errors that
 * came from a failed call go at the next reconnect. After a submit the focus moves to
 * the first field with an error (give the form `ref={form.ref}`).
 */
export function useFormState<F extends string>(initial: Record<F, string>) {
  const [first] = useState(initial);
  const [values, setValues] = useState(initial);
  const [errors, setErrors] = useState<FieldErrors<F>>({});
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const ref = useRef<HTMLFormElement>(null);
  // The texts that failed calls put up, by field ('' for the form).
  const failures = useRef(new Map<F | '', string>());
  const [focusRequest, setFocusRequest] = useState(0);

  useEffect(() => {
    if (focusRequest > 0) ref.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus();
  }, [focusRequest]);

  /** Shows the errors of a submit; the focus goes to the first field that has one. */
  const showErrors = useCallback((next: FieldErrors<F>) => {
    setErrors(next);
    setFocusRequest((n) => n + 1);
  }, []);

  // Editing a field forgets its error.
  const edit = useCallback((field: F, value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    failures.current.delete(field);
    setErrors((e) => {
      if (!(field in e)) return e;
      const next = { ...e };
      delete next[field];
      return next;
    });
  }, []);

  /** Shows what a failed call says, under `field` or for the whole form. */
  const fail = useCallback((text: string, field?: F) => {
    failures.current.set(field ?? '', text);
    if (field) {
      setErrors((e) => ({ ...e, [field]: text }));
      setFocusRequest((n) => n + 1);
    } else {
      setFormError(text);
    }
  }, []);

  useReconnected(() => {
    const stale = failures.current;
    if (stale.size === 0) return;
    failures.current = new Map();
    setErrors((e) => {
      const next = { ...e };
      for (const [field, text] of stale) if (field && next[field] === text) delete next[field];
      return next;
    });
    setFormError((f) => (f !== null && f === stale.get('') ? null : f));
  });

  // The value, editing and error props of one field, for `<Field {...form.field('name')} />`.
  const field = (name: F) => ({
    value: values[name],
    onValue: (value: string) => edit(name, value),
    error: errors[name],
  });

  // Back to the first values with no errors (a form that closes and may open again).
  const reset = useCallback(() => {
    setValues(first);
    setErrors({});
    setFormError(null);
    failures.current.clear();
  }, [first]);

  return {
    values,
    errors,
    formError,
    busy,
    ref,
    edit,
    field,
    fail,
    reset,
    showErrors,
    setErrors,
    setFormError,
    setBusy,
  };
}

type FormState<F extends string> = ReturnType<typeof useFormState<F>>;

/** What a form's check makes of its values: the body to send, or the errors to show. */
type FormCheck<F extends string, B> =
  { ok: true; body: B } | { ok: false; errors: FieldErrors<F>; formError?: string | null };

/**
 * The submit handler of a signed-out form. The form is busy from the first
 * moment (the check may wait for the device label), shows the check's errors
 * when the values do not pass, and otherwise sends the body. A failure shows
 * `textFor`'s text (the failure's own by default) under the field `fieldFor`
 * names, else for the form, and ends the busy state; success leaves the form
 * busy, since the screen is about to go.
 */
export function submitHandler<F extends string, B>(
  form: FormState<F>,
  options: {
    check: () => FormCheck<F, B> | Promise<FormCheck<F, B>>;
    send: (body: B) => Promise<void>;
    fieldFor?: (error: unknown) => F | undefined;
    textFor?: (error: unknown) => string;
  },
) {
  const textFor = options.textFor ?? failureText;
  return async (event: FormEvent) => {
    event.preventDefault();
    if (form.busy) return;
    form.setFormError(null);
    form.setBusy(true);
    const result = await options.check();
    if (!result.ok) {
      form.showErrors(result.errors);
      form.setFormError(result.formError ?? null);
      form.setBusy(false);
      return;
    }
    try {
      await options.send(result.body);
    } catch (error) {
      form.fail(textFor(error), options.fieldFor?.(error));
      form.setBusy(false);
    }
  };
}

interface FieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'value'> {
  label: string;
  value: string;
  onValue: (value: string) => void;
  description?: ReactNode;
  error?: string | undefined;
  /** A text of several lines: the field is a text area this many rows high. */
  rows?: number;
}

/** Whether the surrounding form waits for a call; its fields then take no input. */
const FormBusy = createContext(false);

/**
 * The fields and buttons of a form. While it is busy they stay focusable: fields are
 * read-only and buttons ignore presses, where a disabled fieldset would throw the
 * focus out of the form.
 */
export function FormFields({
  busy,
  className,
  children,
}: {
  busy: boolean;
  className?: string;
  children: ReactNode;
}) {
  return (
    <FormBusy.Provider value={busy}>
      <div
        className={className ? `form-fields ${className}` : 'form-fields'}
        aria-busy={busy || undefined}
      >
        {children}
      </div>
    </FormBusy.Provider>
  );
}

export function Field({ label, value, onValue, description, error, rows, ...input }: FieldProps) {
  const id = useId();
  const busy = useContext(FormBusy);
  const describedBy = [description ? `${id}-description` : null, error ? `${id}-error` : null]
    .filter(Boolean)
    .join(' ');
  return (
    <div className="field" data-invalid={error ? 'true' : undefined}>
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {rows === undefined ? (
        <input
          {...input}
          readOnly={busy || input.readOnly}
          id={id}
          className="field-input"
          value={value}
          onChange={(e) => onValue(e.target.value)}
          aria-invalid={error ? true : undefined}
          aria-describedby={describedBy || undefined}
        />
      ) : (
        <textarea
          rows={rows}
          maxLength={input.maxLength}
          placeholder={input.placeholder}
          readOnly={busy || input.readOnly}
          id={id}
          className="field-input"
          value={value}
          onChange={(e) => onValue(e.target.value)}
          aria-invalid={error ? true : undefined}
          aria-describedby={describedBy || undefined}
        />
      )}
      {description && (
        <p className="field-hint" id={`${id}-description`}>
          {description}
        </p>
      )}
      {error && (
        <p className="field-error" id={`${id}-error`}>
          {error}
        </p>
      )}
    </div>
  );
}

export function FormError({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <p className="form-error" role="alert">
      {message}
    </p>
  );
}

export function SubmitButton({ busy, children }: { busy: boolean; children: ReactNode }) {
  return (
    <Button type="submit" className="btn btn-primary btn-wide" busy={busy}>
      {children}
    </Button>
  );
}

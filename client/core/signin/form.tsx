import {
  useCallback,
  useId,
  useState,
  type FormEvent,
  type InputHTMLAttributes,
  type ReactNode,
} from 'react';
import { failureText } from '../api/index.ts';
import type { FieldErrors } from './validation.ts';

/** Values, one error per field, one error for the form, and a busy flag. */
export function useFormState<F extends string>(initial: Record<F, string>) {
  const [first] = useState(initial);
  const [values, setValues] = useState(initial);
  const [errors, setErrors] = useState<FieldErrors<F>>({});
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // Editing a field forgets its error.
  const edit = useCallback((field: F, value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    setErrors((e) => {
      if (!(field in e)) return e;
      const next = { ...e };
      delete next[field];
      return next;
    });
  }, []);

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
  }, [first]);

  return { values, errors, formError, busy, edit, field, reset, setErrors, setFormError, setBusy };
}

export type FormState<F extends string> = ReturnType<typeof useFormState<F>>;

/** What a form's check makes of its values: the body to send, or the errors to show. */
export type FormCheck<F extends string, B> =
  { ok: true; body: B } | { ok: false; errors: FieldErrors<F>; formError?: string | null };

/**
 * The submit handler of a signed-out form. The form is busy from the first
 * moment (the check may wait for the device label), shows the check's errors
 * when the values do not pass, and otherwise sends the body. A failure goes
 * to the field `fieldFor` names, else to the form, and ends the busy state;
 * success leaves the form busy, since the screen is about to go.
 */
export function submitHandler<F extends string, B>(
  form: FormState<F>,
  options: {
    check: () => Promise<FormCheck<F, B>>;
    send: (body: B) => Promise<void>;
    fieldFor?: (error: unknown) => F | undefined;
  },
) {
  return async (event: FormEvent) => {
    event.preventDefault();
    if (form.busy) return;
    form.setFormError(null);
    form.setBusy(true);
    const result = await options.check();
    if (!result.ok) {
      form.setErrors(result.errors);
      form.setFormError(result.formError ?? null);
      form.setBusy(false);
      return;
    }
    try {
      await options.send(result.body);
    } catch (error) {
      const field = options.fieldFor?.(error);
      if (field) form.setErrors((e) => ({ ...e, [field]: failureText(error) }));
      else form.setFormError(failureText(error));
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
}

export function Field({ label, value, onValue, description, error, ...input }: FieldProps) {
  const id = useId();
  const describedBy = [description ? `${id}-description` : null, error ? `${id}-error` : null]
    .filter(Boolean)
    .join(' ');
  return (
    <div className="field" data-invalid={error ? 'true' : undefined}>
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        {...input}
        id={id}
        className="field-input"
        value={value}
        onChange={(e) => onValue(e.target.value)}
        aria-invalid={error ? true : undefined}
        aria-describedby={describedBy || undefined}
      />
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
    <button
      type="submit"
      className="btn btn-primary btn-wide"
      disabled={busy}
      aria-busy={busy || undefined}
    >
      {busy && <span className="spinner" aria-hidden="true" />}
      {children}
    </button>
  );
}

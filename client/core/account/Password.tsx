import { useState, type FormEvent } from 'react';
import { api, ApiError, failureText, invalidateRoute } from '../api/index.ts';
import { queryClient } from '../query.ts';
import { Field, FormError } from '../signin/form.tsx';
import { toast } from '../ui/toast/toasts.ts';
import { checkPasswordChange, type PasswordField, type PasswordValues } from './checks.ts';
import { Busy, Card } from './parts.tsx';

const EMPTY: PasswordValues = { current: '', next: '', repeat: '' };

export function Password() {
  const [open, setOpen] = useState(false);
  const [values, setValues] = useState(EMPTY);
  const [errors, setErrors] = useState<Partial<Record<PasswordField, string>>>({});
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const edit = (field: PasswordField, value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    setErrors(({ [field]: _gone, ...rest }) => rest);
  };
  const close = () => {
    setOpen(false);
    setValues(EMPTY);
    setErrors({});
    setFormError(null);
  };

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setFormError(null);
    const found = checkPasswordChange(values);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setBusy(true);
    try {
      await api('me.changePassword', {
        body: { currentPassword: values.current, newPassword: values.next },
      });
      close();
      void invalidateRoute(queryClient, 'me.sessions');
      toast.success({
        title: 'Wachtwoord veranderd',
        description: 'Op je andere apparaten ben je nu uitgelogd. Hier blijf je ingelogd.',
      });
    } catch (failure) {
      const code = failure instanceof ApiError ? failure.code : null;
      if (code === 'credentials_invalid') setErrors({ current: failureText(failure) });
      else if (code === 'bad_request') setErrors({ next: failureText(failure) });
      else setFormError(failureText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Card title="Wachtwoord">
      {!open ? (
        <div className="acct-row">
          <div>
            <div className="acct-row-label">Je wachtwoord</div>
            <p className="field-hint">Voor het inloggen, op elke computer.</p>
          </div>
          <button
            type="button"
            className="btn btn-secondary btn-small"
            onClick={() => setOpen(true)}
          >
            Veranderen
          </button>
        </div>
      ) : (
        <form className="acct-password" onSubmit={submit} noValidate>
          <fieldset disabled={busy}>
            <Field
              label="Huidig wachtwoord"
              type="password"
              autoComplete="current-password"
              value={values.current}
              onValue={(v) => edit('current', v)}
              error={errors.current}
              autoFocus
            />
            <Field
              label="Nieuw wachtwoord"
              type="password"
              autoComplete="new-password"
              value={values.next}
              onValue={(v) => edit('next', v)}
              error={errors.next}
              description={errors.next ? undefined : 'Minstens tien tekens.'}
            />
            <Field
              label="Nog een keer"
              type="password"
              autoComplete="new-password"
              value={values.repeat}
              onValue={(v) => edit('repeat', v)}
              error={errors.repeat}
            />
            <p className="notice">
              Daarna ben je op al je andere apparaten uitgelogd. Hier blijf je gewoon ingelogd.
            </p>
            <FormError message={formError} />
            <div className="acct-buttons">
              <button type="button" className="btn btn-secondary" onClick={close}>
                Laat maar
              </button>
              <button type="submit" className="btn btn-primary" aria-busy={busy || undefined}>
                {busy && <Busy />}
                Wachtwoord veranderen
              </button>
            </div>
          </fieldset>
        </form>
      )}
    </Card>
  );
}

import { useState, type FormEvent } from 'react';
import { api, ApiError, failureText, invalidateRoute } from '../api/index.ts';
import { queryClient } from '../query.ts';
import { Field, FormError, useFormState } from '../signin/form.tsx';
import { toast } from '../ui/toast/toasts.ts';
import { checkPasswordChange, type PasswordField, type PasswordValues } from './checks.ts';
import { Busy, Card } from './parts.tsx';

const EMPTY: PasswordValues = { current: '', next: '', repeat: '' };

export function Password() {
  const [open, setOpen] = useState(false);
  const form = useFormState<PasswordField>(EMPTY);
  const { values, errors, formError, busy, setErrors, setFormError, setBusy } = form;

  const close = () => {
    setOpen(false);
    form.reset();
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
              {...form.field('current')}
              autoFocus
            />
            <Field
              label="Nieuw wachtwoord"
              type="password"
              autoComplete="new-password"
              {...form.field('next')}
              description={errors.next ? undefined : 'Minstens tien tekens.'}
            />
            <Field
              label="Nog een keer"
              type="password"
              autoComplete="new-password"
              {...form.field('repeat')}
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

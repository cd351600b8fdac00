import { useRef, useState, type FormEvent } from 'react';
import { ApiError, failureText, invalidateRoute, useApiMutation } from '../api/index.ts';
import { queryClient } from '../query.ts';
import { Button } from '../ui/Button.tsx';
import { useFocusNext } from '../ui/focus.ts';
import { Field, FormError, FormFields, useFormState } from '../ui/form.tsx';
import { toast } from '../ui/toast/toasts.ts';
import { PASSWORD_HINT } from '../ui/validation.ts';
import { checkPasswordChange, type PasswordField, type PasswordValues } from './checks.ts';
import { Card } from './parts.tsx';

const EMPTY: PasswordValues = { current: '', next: '', repeat: '' };

export function Password() {
  const [open, setOpen] = useState(false);
  const form = useFormState<PasswordField>(EMPTY);
  const { values, errors, formError } = form;
  const opener = useRef<HTMLButtonElement>(null);
  const focusNext = useFocusNext();

  // The form folds back into its button, which takes the focus.
  const close = () => {
    setOpen(false);
    form.reset();
    focusNext(() => opener.current);
  };

  const change = useApiMutation('me.changePassword', {
    onSuccess: () => {
      close();
      void invalidateRoute(queryClient, 'me.sessions');
      toast.success({
        title: 'Wachtwoord veranderd',
        description: 'Op je andere apparaten ben je nu uitgelogd. Hier blijf je ingelogd.',
      });
    },
    onError: (failure) => {
      const code = failure instanceof ApiError ? failure.code : null;
      form.fail(
        failureText(failure),
        code === 'credentials_invalid' ? 'current' : code === 'bad_request' ? 'next' : undefined,
      );
    },
  });
  const busy = change.isPending;

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    form.setFormError(null);
    const found = checkPasswordChange(values);
    form.showErrors(found);
    if (Object.keys(found).length > 0) return;
    change.mutate({ body: { currentPassword: values.current, newPassword: values.next } });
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
            ref={opener}
            type="button"
            className="btn btn-secondary btn-small"
            onClick={() => setOpen(true)}
          >
            Veranderen
          </button>
        </div>
      ) : (
        <form className="acct-password" ref={form.ref} onSubmit={submit} noValidate>
          <FormFields busy={busy}>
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
              description={errors.next ? undefined : PASSWORD_HINT}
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
              <Button className="btn btn-secondary" onClick={close} disabled={busy}>
                Laat maar
              </Button>
              <Button type="submit" className="btn btn-primary" busy={busy}>
                Wachtwoord veranderen
              </Button>
            </div>
          </FormFields>
        </form>
      )}
    </Card>
  );
}

import { api } from '../api/index.ts';
import { sessionStore, useSession } from '../session/index.ts';
import { deviceLabel } from './device.ts';
import {
  Field,
  FormError,
  FormFields,
  SubmitButton,
  submitHandler,
  useFormState,
} from '../ui/form.tsx';
import { SignedOutFrame } from './Frame.tsx';
import { useServiceMeta } from './meta.ts';
import { checkLogin } from './validation.ts';

export function SignInScreen() {
  const name = useServiceMeta().data?.name;
  const notice = useSession((s) => (s.auth.phase === 'signedOut' ? s.auth.notice : null));
  const form = useFormState({ name: '', password: '' });
  const { values } = form;

  const submit = submitHandler(form, {
    check: async () => checkLogin(values, await deviceLabel()),
    send: async (body) => {
      const grant = await api('auth.login', { body });
      await sessionStore.getState().completeSignIn(grant);
    },
  });

  return (
    <SignedOutFrame
      screen="signIn"
      title="Welkom terug!"
      subtitle={name ? `Log in bij ${name} om mee te praten.` : 'Log in om mee te praten.'}
    >
      {notice && (
        <p className="notice" role="status">
          {notice}
        </p>
      )}
      <form className="so-form" ref={form.ref} onSubmit={submit} noValidate>
        <FormFields busy={form.busy}>
          <Field
            label="Gebruikersnaam of e-mailadres"
            {...form.field('name')}
            autoFocus
            autoComplete="username"
            autoCapitalize="none"
            spellCheck={false}
          />
          <Field
            label="Wachtwoord"
            type="password"
            {...form.field('password')}
            autoComplete="current-password"
          />
          <a className="so-aside-link" href="#/reset">
            Wachtwoord herstellen
          </a>
          <FormError message={form.formError} />
          <SubmitButton busy={form.busy}>Inloggen</SubmitButton>
        </FormFields>
      </form>
      <p className="so-footer">
        Nog geen account? <a href="#/register">Uitnodiging gebruiken</a>
      </p>
    </SignedOutFrame>
  );
}

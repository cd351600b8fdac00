import { api, ApiError, failureText } from '../api/index.ts';
import { navigate } from '../routing/location.ts';
import { sessionStore } from '../session/index.ts';
import {
  Field,
  FormError,
  FormFields,
  SubmitButton,
  submitHandler,
  useFormState,
} from '../ui/form.tsx';
import { PASSWORD_HINT } from '../ui/validation.ts';
import { SignedOutFrame } from './Frame.tsx';
import { resetTokenFrom } from './links.ts';
import { checkReset, MESSAGES, type ResetField } from './validation.ts';

const RESET_DONE_NOTICE = 'Gelukt. Log nu in met je nieuwe wachtwoord.';

/** The new-password form; asks for the link only when no token is given. */
export function ResetForm({ token, onDone }: { token: string | null; onDone: () => void }) {
  const form = useFormState<ResetField>({ link: '', password: '', repeat: '' });
  const { values } = form;

  const submit = submitHandler(form, {
    check: () => checkReset(token ?? resetTokenFrom(values.link), values),
    send: async (body) => {
      await api('auth.resetPassword', { body });
      onDone();
    },
    // A link that is spent or was never handed out: either way this one will not work.
    textFor: (error) =>
      error instanceof ApiError && (error.code === 'not_found' || error.code === 'bad_request')
        ? MESSAGES.resetLinkSpent
        : failureText(error),
  });

  return (
    <form className="so-form" ref={form.ref} onSubmit={submit} noValidate>
      <FormFields busy={form.busy}>
        {!token && (
          <Field
            label="Herstellink"
            placeholder="https://…/herstel#…"
            {...form.field('link')}
            autoFocus
            autoComplete="off"
            spellCheck={false}
          />
        )}
        <Field
          label="Nieuw wachtwoord"
          type="password"
          {...form.field('password')}
          description={PASSWORD_HINT}
          autoFocus={!!token}
          autoComplete="new-password"
        />
        <Field
          label="Nog een keer"
          type="password"
          {...form.field('repeat')}
          autoComplete="new-password"
        />
        <FormError message={form.formError} />
        <SubmitButton busy={form.busy}>Wachtwoord opslaan</SubmitButton>
      </FormFields>
    </form>
  );
}

/** The reset screen; `token` comes from the location when given. */
export function ResetScreen({ token }: { token: string | null }) {
  const done = () => {
    const auth = sessionStore.getState().auth;
    if (auth.phase === 'signedOut')
      sessionStore.setState({ auth: { phase: 'signedOut', notice: RESET_DONE_NOTICE } });
    navigate('/', { replace: true });
  };
  return (
    <SignedOutFrame
      screen="reset"
      title="Wachtwoord herstellen"
      subtitle={
        token
          ? 'Kies een nieuw wachtwoord voor je account.'
          : 'Vraag een beheerder om een herstellink en plak die hieronder.'
      }
    >
      <ResetForm token={token} onDone={done} />
      <p className="so-footer">
        <a href="#/">Terug naar inloggen</a>
      </p>
    </SignedOutFrame>
  );
}

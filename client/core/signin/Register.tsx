import { useState } from 'react';
import { api, useApiQuery, type ApiError } from '../api/index.ts';
import { sessionStore } from '../session/index.ts';
import { deviceLabel } from './device.ts';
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
import { inviteCodeFrom } from './links.ts';
import { useServiceMeta } from './meta.ts';
import {
  checkRegistration,
  MESSAGES,
  REGISTER_FIELD_FOR_CODE,
  type RegisterField,
} from './validation.ts';

function inviteHint(check: { valid: boolean; invitedBy: string | null } | undefined): string {
  if (check?.valid && check.invitedBy)
    return `Uitgenodigd door ${check.invitedBy}. Leuk dat je er bent.`;
  if (check?.valid) return 'Je uitnodiging is geldig.';
  return 'Plak de link of de code die je hebt gekregen.';
}

/** Registration with an invite; `code` comes from the location when given. */
export function RegisterScreen({ code }: { code: string | null }) {
  const name = useServiceMeta().data?.name;
  const form = useFormState<RegisterField>({
    invite: code ?? '',
    username: '',
    displayName: '',
    email: '',
    password: '',
  });
  const { values, errors } = form;

  // The code whose invite was last checked; a code from the location is checked at once.
  const [checked, setChecked] = useState<string | null>(() => (code ? inviteCodeFrom(code) : null));
  const inviteCheck = useApiQuery(
    'invites.info',
    { params: { code: checked ?? '' } },
    { enabled: checked !== null, retry: false },
  );
  const check = checked !== null ? inviteCheck.data : undefined;

  function editInvite(value: string) {
    setChecked(null);
    form.edit('invite', value);
  }

  function checkInvite() {
    const text = values.invite.trim();
    if (!text) return;
    const found = inviteCodeFrom(text);
    if (found) setChecked(found);
    else form.setErrors((e) => ({ ...e, invite: MESSAGES.inviteUnreadable }));
  }

  const inviteError = errors.invite ?? (check && !check.valid ? MESSAGES.inviteSpent : undefined);

  const submit = submitHandler(form, {
    check: async () => checkRegistration(values, await deviceLabel()),
    send: async (body) => {
      const grant = await api('auth.register', { body });
      await sessionStore.getState().completeSignIn(grant);
    },
    // A taken name or address is the fault of that one field.
    fieldFor: (error) => REGISTER_FIELD_FOR_CODE[(error as ApiError).code ?? ''],
  });

  return (
    <SignedOutFrame
      screen="register"
      title="Account maken"
      subtitle={
        name ? `Gebruik je uitnodiging voor ${name}.` : 'Gebruik je uitnodiging om mee te doen.'
      }
    >
      <form className="so-form" ref={form.ref} onSubmit={submit} noValidate>
        <FormFields busy={form.busy}>
          <Field
            label="Uitnodiging"
            value={values.invite}
            onValue={editInvite}
            onBlur={checkInvite}
            error={inviteError}
            description={inviteHint(check)}
            autoFocus={!code}
            autoComplete="off"
            spellCheck={false}
          />
          <Field
            label="Gebruikersnaam"
            value={values.username}
            onValue={(v) => form.edit('username', v.toLowerCase())}
            error={errors.username}
            description="Kleine letters voor @namen."
            autoFocus={!!code}
            autoComplete="username"
            autoCapitalize="none"
            spellCheck={false}
          />
          <Field
            label="Naam"
            {...form.field('displayName')}
            description="Zo zien anderen je."
            autoComplete="nickname"
          />
          <Field
            label="E-mailadres"
            type="email"
            {...form.field('email')}
            description="Jabberden stuurt hier nooit mail naartoe."
            autoComplete="email"
          />
          <Field
            label="Wachtwoord"
            type="password"
            {...form.field('password')}
            description={PASSWORD_HINT}
            autoComplete="new-password"
          />
          <FormError message={form.formError} />
          <SubmitButton busy={form.busy}>Account maken</SubmitButton>
        </FormFields>
      </form>
      <p className="so-footer">
        Al een account? <a href="#/">Inloggen</a>
      </p>
    </SignedOutFrame>
  );
}

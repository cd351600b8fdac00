import {
  failureMessage,
  limits,
  LoginBody,
  PasswordResetBody,
  RegistrationBody,
} from '@jabberden/contract';
import { checkWith, type FieldErrors, type FieldWords } from '../ui/validation.ts';
import { inviteCodeFrom } from './links.ts';

// The signed-out forms' words for the rules of the contract's records.

export const MESSAGES = {
  loginEmpty: 'Vul je gebruikersnaam of e-mailadres in, en je wachtwoord.',
  inviteEmpty: 'Zonder uitnodiging kom je er niet in.',
  inviteUnreadable: 'Dat is geen uitnodiging. Plak de link of de code die je kreeg.',
  inviteSpent: failureMessage('invite_invalid'),
  usernameLength: `Tussen ${limits.usernameMin} en ${limits.usernameMax} tekens.`,
  usernamePattern:
    'Kleine letters, cijfers, punt, streepje en underscore. Begin met een letter of cijfer.',
  emailEmpty: 'Vul je e-mailadres in.',
  emailInvalid: 'Dat lijkt geen e-mailadres. Iets als anna@example.com.',
  nameEmpty: 'Hoe wil je heten?',
  nameLong: `Hooguit ${limits.displayNameMax} tekens.`,
  passwordShort: `Minstens ${limits.passwordMin} tekens.`,
  passwordLong: `Hooguit ${limits.passwordMax} tekens.`,
  resetLinkUnreadable: 'Dat is geen herstellink. Plak de hele link die je kreeg.',
  repeatDiffers: 'Die twee zijn niet hetzelfde.',
  resetLinkSpent: 'Deze herstellink werkt niet meer. Vraag een beheerder om een nieuwe.',
} as const;

const PASSWORD: FieldWords = { short: MESSAGES.passwordShort, long: MESSAGES.passwordLong };
const EMAIL: FieldWords = {
  empty: MESSAGES.emailEmpty,
  short: MESSAGES.emailInvalid,
  long: MESSAGES.emailInvalid,
  rule: MESSAGES.emailInvalid,
};

// ---------------------------------------------------------------------------------------
// Sign-in

interface LoginValues {
  name: string;
  password: string;
}

type LoginCheck =
  | { ok: true; body: LoginBody }
  | { ok: false; formError: string | null; errors: FieldErrors<'name' | 'password'> };

export function checkLogin(values: LoginValues, device: string | null): LoginCheck {
  const username = values.name.trim().toLowerCase();
  if (!username || !values.password)
    return { ok: false, formError: MESSAGES.loginEmpty, errors: {} };
  const checked = checkWith(
    LoginBody,
    { username, password: values.password, ...(device ? { device } : {}) },
    { name: { path: 'username' }, password: { path: 'password' } },
  );
  if (checked.ok) return { ok: true, body: checked.value };
  const { errors } = checked;
  return {
    ok: false,
    formError: errors.name || errors.password ? null : MESSAGES.loginEmpty,
    errors,
  };
}

// ---------------------------------------------------------------------------------------
// Registration

export type RegisterField = 'invite' | 'username' | 'displayName' | 'email' | 'password';
type RegisterValues = Record<RegisterField, string>;

type RegisterCheck =
  { ok: true; body: RegistrationBody } | { ok: false; errors: FieldErrors<RegisterField> };

export function checkRegistration(values: RegisterValues, device: string | null): RegisterCheck {
  const inviteText = values.invite.trim();
  const inviteCode = inviteText ? inviteCodeFrom(inviteText) : null;
  const checked = checkWith(
    RegistrationBody,
    {
      inviteCode: inviteCode ?? '',
      username: values.username.trim(),
      email: values.email.trim(),
      displayName: values.displayName.trim(),
      password: values.password,
      ...(device ? { device } : {}),
    },
    {
      invite: { path: 'inviteCode', words: { rule: MESSAGES.inviteUnreadable } },
      username: {
        path: 'username',
        words: {
          short: MESSAGES.usernameLength,
          long: MESSAGES.usernameLength,
          rule: MESSAGES.usernamePattern,
        },
      },
      email: { path: 'email', words: EMAIL },
      displayName: {
        path: 'displayName',
        words: { empty: MESSAGES.nameEmpty, long: MESSAGES.nameLong },
      },
      password: { path: 'password', words: PASSWORD },
    },
  );
  // What was pasted as the invite is read before the record sees a code.
  const invite = !inviteText
    ? MESSAGES.inviteEmpty
    : !inviteCode
      ? MESSAGES.inviteUnreadable
      : undefined;
  if (checked.ok && !invite) return { ok: true, body: checked.value };
  const errors: FieldErrors<RegisterField> = checked.ok ? {} : { ...checked.errors };
  if (invite) errors.invite = invite;
  return { ok: false, errors };
}

/** Failure codes of the service that belong to one field of the registration form. */
export const REGISTER_FIELD_FOR_CODE: Partial<Record<string, RegisterField>> = {
  invite_invalid: 'invite',
  username_taken: 'username',
  email_taken: 'email',
};

// ---------------------------------------------------------------------------------------
// Password reset

export type ResetField = 'link' | 'password' | 'repeat';
interface ResetValues {
  link: string;
  password: string;
  repeat: string;
}

type ResetCheck =
  | { ok: true; body: { token: string; newPassword: string } }
  | { ok: false; errors: FieldErrors<ResetField>; formError: string | null };

export function checkReset(token: string | null, values: ResetValues): ResetCheck {
  const checked = checkWith(
    PasswordResetBody,
    { token: token ?? '', newPassword: values.password },
    { password: { path: 'newPassword', words: PASSWORD } },
  );
  const errors: FieldErrors<ResetField> = checked.ok ? {} : { ...checked.errors };
  if (!token) errors.link = MESSAGES.resetLinkUnreadable;
  if (!errors.password && values.repeat !== values.password) errors.repeat = MESSAGES.repeatDiffers;
  if (Object.keys(errors).length) return { ok: false, errors, formError: null };
  // A token of a form the service never hands out cannot work either.
  if (!checked.ok) return { ok: false, errors, formError: MESSAGES.resetLinkSpent };
  return { ok: true, body: checked.value };
}

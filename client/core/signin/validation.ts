import {
  LoginBody,
  messageAt,
  parse,
  PasswordResetBody,
  RegistrationBody,
  type Issue,
} from '@jabberden/contract';
import { inviteCodeFrom } from './links.ts';

// The forms check their values with the contract's records before anything is
// sent; a broken rule becomes the field's own Dutch message.

export const MESSAGES = {
  loginEmpty: 'Vul je gebruikersnaam of e-mailadres in, en je wachtwoord.',
  inviteEmpty: 'Zonder uitnodiging kom je er niet in.',
  inviteUnreadable: 'Dat is geen uitnodiging. Plak de link of de code die je kreeg.',
  inviteSpent: 'Deze uitnodiging is verlopen of al gebruikt. Vraag om een nieuwe.',
  usernameLength: 'Tussen 2 en 24 tekens.',
  usernamePattern:
    'Kleine letters, cijfers, punt, streepje en underscore. Begin met een letter of cijfer.',
  emailEmpty: 'Vul je e-mailadres in.',
  emailInvalid: 'Dat lijkt geen e-mailadres. Iets als anna@example.com.',
  nameEmpty: 'Hoe wil je heten?',
  nameLong: 'Hooguit 40 tekens.',
  passwordShort: 'Minstens 10 tekens.',
  passwordLong: 'Hooguit 200 tekens.',
  resetLinkUnreadable: 'Dat is geen herstellink. Plak de hele link die je kreeg.',
  repeatDiffers: 'Die twee zijn niet hetzelfde.',
  resetLinkSpent: 'Deze herstellink werkt niet meer. Vraag een beheerder om een nieuwe.',
} as const;

export type FieldErrors<F extends string> = Partial<Record<F, string>>;

const issuesAt = (issues: Issue[], field: string) =>
  issues.filter((i) => i.path.map(String).join('.') === field);
const isLength = (i: Issue) => i.code === 'too_small' || i.code === 'too_big';

// A rule other than the length (a character the field may not hold) speaks for itself.
const ruleMessage = (found: Issue[]) => `${found.find((i) => !isLength(i))!.message}.`;

function passwordMessage(issues: Issue[], field: string): string | undefined {
  const found = issuesAt(issues, field);
  if (found.some((i) => i.code === 'too_small')) return MESSAGES.passwordShort;
  if (found.some((i) => i.code === 'too_big')) return MESSAGES.passwordLong;
  return found.length ? ruleMessage(found) : undefined;
}

// ---------------------------------------------------------------------------------------
// Sign-in

export interface LoginValues {
  name: string;
  password: string;
}

export type LoginCheck =
  | { ok: true; body: LoginBody }
  | { ok: false; formError: string | null; errors: FieldErrors<'name' | 'password'> };

export function checkLogin(values: LoginValues, device: string | null): LoginCheck {
  const username = values.name.trim().toLowerCase();
  if (!username || !values.password)
    return { ok: false, formError: MESSAGES.loginEmpty, errors: {} };
  const parsed = parse(LoginBody, {
    username,
    password: values.password,
    ...(device ? { device } : {}),
  });
  if (parsed.ok) return { ok: true, body: parsed.value };
  const errors: FieldErrors<'name' | 'password'> = {};
  const name = messageAt(parsed.issues, 'username');
  const password = messageAt(parsed.issues, 'password');
  if (name) errors.name = `${name}.`;
  if (password) errors.password = `${password}.`;
  return { ok: false, formError: name || password ? null : MESSAGES.loginEmpty, errors };
}

// ---------------------------------------------------------------------------------------
// Registration

export type RegisterField = 'invite' | 'username' | 'displayName' | 'email' | 'password';
export type RegisterValues = Record<RegisterField, string>;

export type RegisterCheck =
  { ok: true; body: RegistrationBody } | { ok: false; errors: FieldErrors<RegisterField> };

export function checkRegistration(values: RegisterValues, device: string | null): RegisterCheck {
  const errors: FieldErrors<RegisterField> = {};
  const inviteText = values.invite.trim();
  const inviteCode = inviteText ? inviteCodeFrom(inviteText) : null;
  if (!inviteText) errors.invite = MESSAGES.inviteEmpty;
  else if (!inviteCode) errors.invite = MESSAGES.inviteUnreadable;

  const candidate = {
    inviteCode: inviteCode ?? '',
    username: values.username.trim(),
    email: values.email.trim(),
    displayName: values.displayName.trim(),
    password: values.password,
    ...(device ? { device } : {}),
  };
  const parsed = parse(RegistrationBody, candidate);
  if (parsed.ok && !errors.invite) return { ok: true, body: parsed.value };
  const issues = parsed.ok ? [] : parsed.issues;

  const username = issuesAt(issues, 'username');
  if (username.some(isLength)) errors.username = MESSAGES.usernameLength;
  else if (username.length) errors.username = MESSAGES.usernamePattern;

  if (!candidate.email) errors.email = MESSAGES.emailEmpty;
  else if (issuesAt(issues, 'email').length) errors.email = MESSAGES.emailInvalid;

  const displayName = issuesAt(issues, 'displayName');
  if (!candidate.displayName) errors.displayName = MESSAGES.nameEmpty;
  else if (displayName.some(isLength)) errors.displayName = MESSAGES.nameLong;
  else if (displayName.length) errors.displayName = ruleMessage(displayName);

  const password = passwordMessage(issues, 'password');
  if (password) errors.password = password;

  if (!errors.invite && issuesAt(issues, 'inviteCode').length)
    errors.invite = MESSAGES.inviteUnreadable;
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
export interface ResetValues {
  link: string;
  password: string;
  repeat: string;
}

export type ResetCheck =
  | { ok: true; body: { token: string; newPassword: string } }
  | { ok: false; errors: FieldErrors<ResetField>; formError: string | null };

export function checkReset(token: string | null, values: ResetValues): ResetCheck {
  const errors: FieldErrors<ResetField> = {};
  if (!token) errors.link = MESSAGES.resetLinkUnreadable;
  const parsed = parse(PasswordResetBody, { token: token ?? '', newPassword: values.password });
  const issues = parsed.ok ? [] : parsed.issues;
  const password = passwordMessage(issues, 'newPassword');
  if (password) errors.password = password;
  else if (values.repeat !== values.password) errors.repeat = MESSAGES.repeatDiffers;
  if (Object.keys(errors).length) return { ok: false, errors, formError: null };
  // A token of a form the service never hands out cannot work either.
  if (!parsed.ok) return { ok: false, errors, formError: MESSAGES.resetLinkSpent };
  return { ok: true, body: parsed.value };
}

import { DisplayName, limits, parse } from '@jabberden/contract';

export const NAME_MESSAGE = 'Een naam heeft 1 tot 40 tekens.';

/**
 * The trimmed display name, or the message of the rule it breaks: the form's own for
 * its length, the contract's for the characters it may hold.
 */
export function checkDisplayName(
  value: string,
): { ok: true; name: string } | { ok: false; message: string } {
  const name = value.trim();
  if (name.length < 1 || name.length > limits.displayNameMax)
    return { ok: false, message: NAME_MESSAGE };
  const r = parse(DisplayName, name);
  if (!r.ok) return { ok: false, message: `${r.issues[0]!.message}.` };
  return { ok: true, name };
}

export type PasswordField = 'current' | 'next' | 'repeat';
export type PasswordValues = Record<PasswordField, string>;

export const PASSWORD_MESSAGES = {
  currentEmpty: 'Vul je huidige wachtwoord in.',
  short: 'Minstens tien tekens.',
  long: 'Dat is te lang: hooguit 200 tekens.',
  same: 'Kies een ander wachtwoord dan je huidige.',
  repeat: 'Dat is niet hetzelfde wachtwoord.',
} as const;

/** Field errors of the password change form; empty when it may be sent. Passwords are never trimmed. */
export function checkPasswordChange(v: PasswordValues): Partial<Record<PasswordField, string>> {
  const errors: Partial<Record<PasswordField, string>> = {};
  if (v.current.length === 0) errors.current = PASSWORD_MESSAGES.currentEmpty;
  if (v.next.length < limits.passwordMin) errors.next = PASSWORD_MESSAGES.short;
  else if (v.next.length > limits.passwordMax) errors.next = PASSWORD_MESSAGES.long;
  else if (v.next === v.current) errors.next = PASSWORD_MESSAGES.same;
  else if (v.repeat !== v.next) errors.repeat = PASSWORD_MESSAGES.repeat;
  return errors;
}

import { limits, PasswordChangeBody, ProfileChangeBody } from '@jabberden/contract';
import { checkWith, PASSWORD_HINT, type FieldErrors } from '../ui/validation.ts';

export const NAME_MESSAGE = `Een naam heeft 1 tot ${limits.displayNameMax} tekens.`;

/** The trimmed display name, or the message of the rule it breaks. */
export function checkDisplayName(
  value: string,
): { ok: true; name: string } | { ok: false; message: string } {
  const name = value.trim();
  const checked = checkWith(
    ProfileChangeBody,
    { displayName: name },
    { name: { path: 'displayName', words: { short: NAME_MESSAGE, long: NAME_MESSAGE } } },
  );
  if (checked.ok) return { ok: true, name };
  return { ok: false, message: checked.errors.name ?? NAME_MESSAGE };
}

export type PasswordField = 'current' | 'next' | 'repeat';
export type PasswordValues = Record<PasswordField, string>;

export const PASSWORD_MESSAGES = {
  currentEmpty: 'Vul je huidige wachtwoord in.',
  short: PASSWORD_HINT,
  long: `Dat is te lang: hooguit ${limits.passwordMax} tekens.`,
  same: 'Kies een ander wachtwoord dan je huidige.',
  repeat: 'Dat is niet hetzelfde wachtwoord.',
} as const;

/** Field errors of the password change form; empty when it may be sent. Passwords are never trimmed. */
export function checkPasswordChange(v: PasswordValues): FieldErrors<PasswordField> {
  const checked = checkWith(
    PasswordChangeBody,
    { currentPassword: v.current, newPassword: v.next },
    {
      current: { path: 'currentPassword', words: { empty: PASSWORD_MESSAGES.currentEmpty } },
      next: {
        path: 'newPassword',
        words: { short: PASSWORD_MESSAGES.short, long: PASSWORD_MESSAGES.long },
      },
    },
  );
  const errors: FieldErrors<PasswordField> = checked.ok ? {} : { ...checked.errors };
  // The new one is compared only once it is fine in itself.
  if (errors.next === undefined) {
    if (v.next === v.current) errors.next = PASSWORD_MESSAGES.same;
    else if (v.repeat !== v.next) errors.repeat = PASSWORD_MESSAGES.repeat;
  }
  return errors;
}

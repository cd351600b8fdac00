// Rules for the values of an account, with the messages a member sees.
import { z } from 'zod';
import { limits } from './limits.ts';
import { invitePattern } from './patterns.ts';
import { maxUnits, minUnits, text, trimmed, wellFormed } from './schema.ts';

const usernamePattern = /^[a-z0-9][a-z0-9_.-]*$/;
export { invitePattern };
const resetTokenPattern = /^[A-Za-z0-9_-]{16,128}$/;
const emailPattern =
  /^(?:[A-Za-z0-9_'+-]+\.)*[A-Za-z0-9_'+-]*[A-Za-z0-9_+-]@(?:[A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/;
const versionPattern = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)$/;
/**
 * The version of a build of the program (and so a minimum client version): a release, or a
 * pre-release such as 0.7.0-rc.1, which comes before its release (see compareVersions).
 */
export const programVersionPattern =
  /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[0-9A-Za-z.-]+)?$/;

export const valueMessages = {
  usernamePattern: 'Alleen kleine letters, cijfers, punt, streepje en underscore',
  usernameLength: `Een gebruikersnaam is ${limits.usernameMin} tot ${limits.usernameMax} tekens lang`,
  inviteCode: 'Geen geldige uitnodigingscode',
  resetToken: 'Geen geldige herstelcode',
  displayName: `Een weergavenaam is 1 tot ${limits.displayNameMax} tekens lang`,
  displayNameControl: 'Een weergavenaam mag geen regeleinden of onzichtbare stuurtekens bevatten',
  displayNameInvisible: 'Een weergavenaam heeft zichtbare tekens nodig',
  passwordShort: `Een wachtwoord is minstens ${limits.passwordMin} tekens lang`,
  passwordLong: `Een wachtwoord is hooguit ${limits.passwordMax} tekens lang`,
  deviceLabel: `Een apparaatnaam is hooguit ${limits.deviceLabelMax} tekens lang`,
  email: 'Geen geldig e-mailadres',
  version: 'Een versie is x.y.z',
} as const;

export const Username = text({
  min: limits.usernameMin,
  max: limits.usernameMax,
  message: valueMessages.usernameLength,
}).regex(usernamePattern, { error: valueMessages.usernamePattern });

export const InviteCode = text().regex(invitePattern, { error: valueMessages.inviteCode });

export const ResetToken = text().regex(resetTokenPattern, { error: valueMessages.resetToken });

// Control characters (NUL, tab, newlines and the rest), the line and paragraph
// separators, and the bidi embeddings, overrides and isolates that turn the text
// around them: a name shows on one line and never reorders what stands beside it.
const NAME_CONTROL = /[\p{Cc}\u2028\u2029\u202a-\u202e\u2066-\u2069]/u;
// What draws nothing: white space, the default-ignorable characters (zero-width
// spaces and joiners, fillers, variation selectors, direction marks) and the blank
// braille pattern.
const INVISIBLE = /[\p{White_Space}\p{Default_Ignorable_Code_Point}\u2800]/gu;

/** True when the text shows at least one character. */
function hasVisibleText(v: string): boolean {
  return v.replace(INVISIBLE, '') !== '';
}

export const DisplayName = trimmed({
  min: 1,
  max: limits.displayNameMax,
  message: valueMessages.displayName,
})
  .refine((v) => !NAME_CONTROL.test(v), { error: valueMessages.displayNameControl, abort: true })
  .refine((v) => v === '' || hasVisibleText(v), { error: valueMessages.displayNameInvisible });

/** A new password is taken exactly as typed: spaces count. */
export const NewPassword = z
  .string()
  .check(wellFormed())
  .check(minUnits(limits.passwordMin, valueMessages.passwordShort))
  .check(maxUnits(limits.passwordMax, valueMessages.passwordLong));

export const DeviceLabel = trimmed({
  max: limits.deviceLabelMax,
  message: valueMessages.deviceLabel,
});

export const Email = text({ max: 254, message: valueMessages.email }).regex(emailPattern, {
  error: valueMessages.email,
});

export const Version = text().regex(versionPattern, { error: valueMessages.version });

const TRAILING_PUNCT = /[._-]+$/;

/**
 * A user name without its trailing run of `.`, `_` and `-`. A mention at the end of a
 * sentence may mean either form, so two names with one stem would share mentions.
 */
export function usernameStem(name: string): string {
  return name.replace(TRAILING_PUNCT, '');
}

/** True for a user name that satisfies both its pattern and its length. */
export function isUsername(name: string): boolean {
  return (
    name.length >= limits.usernameMin &&
    name.length <= limits.usernameMax &&
    usernamePattern.test(name)
  );
}

// Re-used by the login body, which takes a user name or an e-mail address.
export const LoginName = trimmed({ min: 1, max: 254 });

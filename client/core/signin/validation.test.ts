import { illFormedMessage, valueMessages } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { checkLogin, checkRegistration, checkReset, MESSAGES } from './validation.ts';

const good = {
  invite: 'https://praat.example.nl/uitnodiging/Welkom_01/',
  username: 'anna.b',
  displayName: ' Anna ',
  email: ' anna@example.com ',
  password: 'lang genoeg wachtwoord',
};

describe('registration', () => {
  it('sends trimmed values, the code taken from the link and the device', () => {
    const check = checkRegistration(good, 'Chrome');
    expect(check).toEqual({
      ok: true,
      body: {
        inviteCode: 'Welkom_01',
        username: 'anna.b',
        displayName: 'Anna',
        email: 'anna@example.com',
        password: 'lang genoeg wachtwoord',
        device: 'Chrome',
      },
    });
  });

  it('reports every field at once', () => {
    const check = checkRegistration(
      { invite: ' ', username: '', displayName: '  ', email: '', password: '' },
      null,
    );
    expect(check).toEqual({
      ok: false,
      errors: {
        invite: MESSAGES.inviteEmpty,
        username: MESSAGES.usernameLength,
        displayName: MESSAGES.nameEmpty,
        email: MESSAGES.emailEmpty,
        password: MESSAGES.passwordShort,
      },
    });
  });

  it.each([
    ['invite', 'https://praat.example.nl/andere/Welkom_01', MESSAGES.inviteUnreadable],
    ['username', 'a', MESSAGES.usernameLength],
    ['username', 'a'.repeat(25), MESSAGES.usernameLength],
    ['username', '_anna', MESSAGES.usernamePattern],
    ['username', 'an na', MESSAGES.usernamePattern],
    ['email', 'anna@', MESSAGES.emailInvalid],
    ['email', 'geen adres', MESSAGES.emailInvalid],
    ['displayName', 'x'.repeat(41), MESSAGES.nameLong],
    // Rules beside the length speak with the contract's words.
    ['displayName', '\udc00'.repeat(20), `${illFormedMessage}.`],
    ['displayName', '\u202eanna', `${valueMessages.displayNameControl}.`],
    ['displayName', '\u200b\u200b', `${valueMessages.displayNameInvisible}.`],
    ['password', `${'x'.repeat(12)}\ud800`, `${illFormedMessage}.`],
    ['password', 'kort', MESSAGES.passwordShort],
    ['password', 'x'.repeat(201), MESSAGES.passwordLong],
  ] as const)('%s %j: %s', (field, value, message) => {
    const check = checkRegistration({ ...good, [field]: value }, null);
    expect(check).toEqual({ ok: false, errors: { [field]: message } });
  });

  it('accepts the bounds themselves', () => {
    expect(
      checkRegistration(
        { ...good, username: '  ab  ', displayName: 'x'.repeat(40), password: 'x'.repeat(10) },
        null,
      ).ok,
    ).toBe(true);
    expect(
      checkRegistration({ ...good, username: 'a'.repeat(24), password: 'x'.repeat(200) }, null).ok,
    ).toBe(true);
  });
});

describe('sign-in', () => {
  it('lower-cases and trims the name and keeps the password as typed', () => {
    expect(
      checkLogin({ name: ' Anna@Example.com ', password: ' geheim ' }, 'Firefox op macOS'),
    ).toEqual({
      ok: true,
      body: { username: 'anna@example.com', password: ' geheim ', device: 'Firefox op macOS' },
    });
  });

  it.each([
    { name: '   ', password: 'x' },
    { name: 'anna', password: '' },
  ])('asks for both fields: %j', (values) => {
    expect(checkLogin(values, null)).toEqual({
      ok: false,
      formError: MESSAGES.loginEmpty,
      errors: {},
    });
  });
});

describe('password reset', () => {
  const token = 'Tok_en-1234567890abcdef';

  it.each([
    [
      null,
      { link: '', password: 'goed wachtwoord', repeat: 'goed wachtwoord' },
      { link: MESSAGES.resetLinkUnreadable },
    ],
    [token, { link: '', password: 'kort', repeat: 'anders' }, { password: MESSAGES.passwordShort }],
    [
      token,
      { link: '', password: 'x'.repeat(201), repeat: '' },
      { password: MESSAGES.passwordLong },
    ],
    [
      token,
      { link: '', password: 'goed wachtwoord', repeat: 'goed wachtwoorD' },
      { repeat: MESSAGES.repeatDiffers },
    ],
  ])('token %j with %j', (given, values, errors) => {
    expect(checkReset(given, values)).toEqual({ ok: false, errors, formError: null });
  });

  it('sends the token and the new password', () => {
    expect(
      checkReset(token, { link: '', password: 'goed wachtwoord', repeat: 'goed wachtwoord' }),
    ).toEqual({
      ok: true,
      body: { token, newPassword: 'goed wachtwoord' },
    });
  });

  it('calls a token of a form the service never issues spent', () => {
    expect(
      checkReset('kort', { link: '', password: 'goed wachtwoord', repeat: 'goed wachtwoord' }),
    ).toEqual({
      ok: false,
      errors: {},
      formError: MESSAGES.resetLinkSpent,
    });
  });
});

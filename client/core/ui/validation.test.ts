import { illFormedMessage, PasswordChangeBody, RegistrationBody } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { checkWith } from './validation.ts';

const good = {
  inviteCode: 'Welkom_01',
  username: 'anna',
  email: 'anna@example.com',
  displayName: 'Anna',
  password: 'lang genoeg wachtwoord',
};

const words = { empty: 'leeg', short: 'kort', long: 'lang', rule: 'regel' };

describe('checking form values with a record', () => {
  it('hands back the parsed record when the values pass', () => {
    expect(checkWith(RegistrationBody, { ...good, displayName: ' Anna ' }, {})).toEqual({
      ok: true,
      value: good,
    });
  });

  it.each([
    ['empty before too short', '', 'leeg'],
    ['too short', 'a', 'kort'],
    ['too long', 'a'.repeat(25), 'lang'],
    ['another rule', '_anna', 'regel'],
  ])('words the first rule that applies: %s', (_case, username, expected) => {
    const checked = checkWith(
      RegistrationBody,
      { ...good, username },
      {
        name: { path: 'username', words },
      },
    );
    expect(checked).toEqual({ ok: false, errors: { name: expected } });
  });

  it("speaks with the record's own message, as a sentence, for rules without words", () => {
    const checked = checkWith(
      PasswordChangeBody,
      { currentPassword: 'oud', newPassword: `${'x'.repeat(12)}\ud800` },
      { next: { path: 'newPassword', words: { short: 'kort' } } },
    );
    expect(checked).toEqual({ ok: false, errors: { next: `${illFormedMessage}.` } });
  });

  it('fails without field errors when the record breaks where no field is named', () => {
    const checked = checkWith(
      RegistrationBody,
      { ...good, inviteCode: '' },
      {
        name: { path: 'username', words },
      },
    );
    expect(checked).toEqual({ ok: false, errors: {} });
  });
});

import { illFormedMessage, valueMessages } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import {
  checkDisplayName,
  checkPasswordChange,
  NAME_MESSAGE,
  PASSWORD_MESSAGES as M,
} from './checks.ts';

describe('display name', () => {
  it('trims before counting', () => {
    expect(checkDisplayName(' Anna ')).toEqual({ ok: true, name: 'Anna' });
    expect(checkDisplayName(`  ${'x'.repeat(40)}  `)).toEqual({ ok: true, name: 'x'.repeat(40) });
    expect(checkDisplayName('x'.repeat(41))).toEqual({ ok: false, message: NAME_MESSAGE });
    expect(checkDisplayName('   ')).toEqual({ ok: false, message: NAME_MESSAGE });
  });

  it.each([
    ['\udc00'.repeat(20), illFormedMessage],
    ['Anna\nBeheerder', valueMessages.displayNameControl],
    ['\u202eannA', valueMessages.displayNameControl],
    ['\u200b\u3164', valueMessages.displayNameInvisible],
  ])('refuses %j with the rule it breaks', (value, message) => {
    expect(checkDisplayName(value)).toEqual({ ok: false, message: `${message}.` });
  });
});

describe('password change', () => {
  const good = 'nieuw-wachtwoord';
  it.each([
    ['all fine', { current: 'oud', next: good, repeat: good }, {}],
    [
      'nothing filled in',
      { current: '', next: '', repeat: '' },
      { current: M.currentEmpty, next: M.short },
    ],
    [
      'nine characters',
      { current: 'oud', next: '123456789', repeat: '123456789' },
      { next: M.short },
    ],
    [
      '201 characters',
      { current: 'oud', next: 'x'.repeat(201), repeat: 'x'.repeat(201) },
      { next: M.long },
    ],
    ['the same as now', { current: good, next: good, repeat: good }, { next: M.same }],
    ['repeat differs', { current: 'oud', next: good, repeat: `${good}!` }, { repeat: M.repeat }],
    [
      'repeat differs, new too short',
      { current: 'oud', next: 'kort', repeat: 'anders' },
      { next: M.short },
    ],
    ['spaces count', { current: 'oud', next: '   kort   ', repeat: '   kort   ' }, {}],
  ] as const)('%s', (_name, values, errors) => {
    expect(checkPasswordChange(values)).toEqual(errors);
  });
});

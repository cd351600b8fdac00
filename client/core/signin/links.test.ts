import { describe, expect, it } from 'vitest';
import { inviteCodeFrom, resetTokenFrom } from './links.ts';

describe('taking an invite code from what was pasted', () => {
  it.each([
    ['  Ab_3-x  ', 'Ab_3-x'],
    ['https://praat.example.nl/uitnodiging/Ab_3-x', 'Ab_3-x'],
    ['https://praat.example.nl/uitnodiging/Ab_3-x/', 'Ab_3-x'],
    ['HTTP://praat.example.nl/uitnodiging/Ab%5F3', 'Ab_3'],
    ['jabberden://invite/Ab3', 'Ab3'],
    ['pellow://invite/Ab3', 'Ab3'],
    ['a'.repeat(64), 'a'.repeat(64)],
  ])('%j gives %j', (pasted, code) => {
    expect(inviteCodeFrom(pasted)).toBe(code);
  });

  it.each([
    'https://praat.example.nl/invite/Ab3',
    'https://praat.example.nl/uitnodiging/',
    'https://praat.example.nl/x/uitnodiging/Ab3',
    'https://praat.example.nl/uitnodiging/Ab3/extra',
    'https://praat.example.nl/uitnodiging/a%20b',
    'https://praat.example.nl/uitnodiging/%E0%A4%A',
    'ftp://praat.example.nl/uitnodiging/Ab3',
    'jabberden://reset/Ab3',
    'twee woorden',
    'a'.repeat(65),
    '',
  ])('%j gives nothing', (pasted) => {
    expect(inviteCodeFrom(pasted)).toBeNull();
  });
});

describe('taking a reset token from what was pasted', () => {
  const token = 'Tok_en-1234567890abcdef';
  it.each([
    [` ${token} `, token],
    [`https://praat.example.nl/herstel#${token}`, token],
    [`https://praat.example.nl/herstel/#${token}`, token],
    [`jabberden://reset/${token}`, token],
  ])('%j gives %j', (pasted, expected) => {
    expect(resetTokenFrom(pasted)).toBe(expected);
  });

  it.each([
    `https://praat.example.nl/herstel?token=${token}`,
    `https://praat.example.nl/herstel?${token}`,
    `https://praat.example.nl/reset#${token}`,
    'https://praat.example.nl/herstel#',
    'https://praat.example.nl/herstel#a b',
    `jabberden://invite/${token}`,
    'x'.repeat(129),
  ])('%j gives nothing', (pasted) => {
    expect(resetTokenFrom(pasted)).toBeNull();
  });
});

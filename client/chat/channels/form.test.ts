import { channel } from '@jabberden/contract/testing';
import { describe, expect, it, vi } from 'vitest';
import { createChannel, deleteChannel, updateChannel, type ChannelActionDeps } from './actions.ts';
import { checkChannelForm, NAME_REQUIRED } from './form.ts';

const x = (n: number) => 'x'.repeat(n);
const goat = '🐐'; // two UTF-16 code units

describe('checking the channel form', () => {
  it.each([
    ['a name', { name: 'filmavond', topic: '' }, { name: 'filmavond', topic: '' }],
    [
      'both trimmed',
      { name: '  filmavond ', topic: '  vrijdag  ' },
      { name: 'filmavond', topic: 'vrijdag' },
    ],
    ['a topic of spaces is empty', { name: 'a', topic: '    ' }, { name: 'a', topic: '' }],
    ['40 characters', { name: x(40), topic: '' }, { name: x(40), topic: '' }],
    [
      '40 characters between spaces',
      { name: `  ${x(40)}  `, topic: '' },
      { name: x(40), topic: '' },
    ],
    [
      '20 emoji fill 40 code units',
      { name: goat.repeat(20), topic: '' },
      { name: goat.repeat(20), topic: '' },
    ],
    ['a topic of 200', { name: 'a', topic: x(200) }, { name: 'a', topic: x(200) }],
  ])('accepts %s', (_, values, body) => {
    expect(checkChannelForm(values)).toEqual({ ok: true, body });
  });

  it.each([
    ['an empty name', { name: '', topic: '' }, { name: NAME_REQUIRED }],
    ['a name of spaces', { name: '   ', topic: '' }, { name: NAME_REQUIRED }],
    ['41 characters', { name: x(41), topic: '' }, { name: 'Hooguit 40 tekens.' }],
    ['21 emoji', { name: goat.repeat(21), topic: '' }, { name: 'Hooguit 40 tekens.' }],
    ['a topic of 201', { name: 'a', topic: x(201) }, { topic: 'Hooguit 200 tekens.' }],
    [
      'both at once',
      { name: ' ', topic: x(201) },
      { name: NAME_REQUIRED, topic: 'Hooguit 200 tekens.' },
    ],
  ])('refuses %s', (_, values, errors) => {
    expect(checkChannelForm(values)).toEqual({ ok: false, errors });
  });

  it('refuses a name with a broken character, in a sentence', () => {
    const r = checkChannelForm({ name: 'a\ud800b', topic: '' });
    expect(r.ok).toBe(false);
    expect(!r.ok && r.errors.name).toMatch(/^[A-Z].*\.$/);
  });
});

function deps(over: Partial<ChannelActionDeps> = {}) {
  const d: ChannelActionDeps = {
    create: vi.fn(async (body) => channel('c9', body)),
    update: vi.fn(async (id, body) => channel(id, body)),
    remove: vi.fn(async () => ({ ok: true })),
    putChannel: vi.fn(),
    forgetChannel: vi.fn(),
    openChannelId: () => 'c1',
    goHome: vi.fn(),
    toastSuccess: vi.fn(),
    toastError: vi.fn(),
    failureText: (e) =>
      e instanceof Error ? e.message : 'Er ging iets mis. Probeer het nog eens.',
    ...over,
  };
  return d;
}

describe('creating and changing a channel', () => {
  it('sends the trimmed values and stores the answer', async () => {
    const d = deps();
    const r = await createChannel(d, { name: ' filmavond ', topic: ' ' });
    expect(d.create).toHaveBeenCalledWith({ name: 'filmavond', topic: '' });
    expect(r).toEqual({ ok: true, channel: channel('c9', { name: 'filmavond', topic: '' }) });
    expect(d.putChannel).toHaveBeenCalledWith(channel('c9', { name: 'filmavond', topic: '' }));
  });

  it('sends nothing when the form is wrong', async () => {
    const d = deps();
    expect(await updateChannel(d, 'c1', { name: '  ', topic: '' })).toEqual({
      ok: false,
      errors: { name: NAME_REQUIRED },
    });
    expect(d.update).not.toHaveBeenCalled();
  });

  it('hands the failure text to the form and stores nothing', async () => {
    const d = deps({ update: vi.fn(async () => Promise.reject(new Error('Dat mag je niet.'))) });
    expect(await updateChannel(d, 'c1', { name: 'kino', topic: 'x' })).toEqual({
      ok: false,
      failure: 'Dat mag je niet.',
    });
    expect(d.update).toHaveBeenCalledWith('c1', { name: 'kino', topic: 'x' });
    expect(d.putChannel).not.toHaveBeenCalled();
  });
});

describe('deleting a channel', () => {
  it.each([
    ['the open one goes home', 'c1', true],
    ['another one stays put', 'c2', false],
  ])('%s', async (_, id, home) => {
    const d = deps();
    expect(await deleteChannel(d, { id, name: 'kino' })).toBe(true);
    expect(d.forgetChannel).toHaveBeenCalledWith(id);
    expect(d.goHome).toHaveBeenCalledTimes(home ? 1 : 0);
    expect(d.toastSuccess).toHaveBeenCalledWith('#kino is verwijderd');
  });

  it('keeps the channel and shows the failure when the service refuses', async () => {
    const refusal = new Error('Dat mag je niet.');
    const d = deps({ remove: vi.fn(async () => Promise.reject(refusal)) });
    expect(await deleteChannel(d, { id: 'c1', name: 'kino' })).toBe(false);
    expect(d.forgetChannel).not.toHaveBeenCalled();
    expect(d.goHome).not.toHaveBeenCalled();
    expect(d.toastError).toHaveBeenCalledWith(refusal);
  });
});

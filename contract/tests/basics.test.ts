import { describe, expect, it } from 'vitest';
import {
  codeForStatus,
  compareIds,
  DisplayName,
  ErrorBodySchema,
  failureCodes,
  failureMessage,
  failureMessages,
  limits,
  messageAt,
  NewPassword,
  parse,
  permissionsFor,
  queryFlag,
  queryNumber,
  int,
  realtimeTiming,
  roleNames,
  stageTiming,
  statusByCode,
  statusForCode,
  Username,
  Version,
  Email,
  type Actor,
} from '../src/index.ts';

describe('limits and timings', () => {
  it('holds the agreed values', () => {
    expect(limits.uploadMaxBytes).toBe(95 * 1024 * 1024);
    expect(limits.soundUploadMaxBytes).toBe(25 * 1024 * 1024);
    expect(stageTiming.maxDurationMs).toBe(12 * 3600 * 1000);
    expect(realtimeTiming.soundMaxAgeMs).toBe(1500);
    for (const o of [limits, stageTiming, realtimeTiming]) expect(Object.isFrozen(o)).toBe(true);
  });

  it('holds every agreed key and value, and no other', () => {
    expect(limits).toEqual({
      usernameMin: 2,
      usernameMax: 24,
      displayNameMax: 40,
      passwordMin: 10,
      passwordMax: 200,
      deviceLabelMax: 60,
      channelNameMax: 40,
      channelsMax: 200,
      channelTopicMax: 200,
      messageMax: 4000,
      attachmentsPerMessage: 10,
      embedsPerMessage: 3,
      reactionsPerMessage: 20,
      uploadMaxBytes: 99_614_720,
      soundboardNameMax: 32,
      soundboardsPerChannel: 12,
      soundsPerBoard: 100,
      soundNameMax: 32,
      soundMaxDurationMs: 30_000,
      soundUploadMaxBytes: 26_214_400,
      soundSourceMaxDurationMs: 600_000,
      queueMax: 200,
      playlistNameMax: 60,
      playlistItemsMax: 200,
    });
    expect(stageTiming).toEqual({
      startLeadMs: 2500,
      resumeLeadMs: 300,
      seekLeadMs: 700,
      endGraceMs: 1500,
      endedReportWindowMs: 10_000,
      idlePauseMs: 30_000,
      maxDurationMs: 43_200_000,
    });
    expect(realtimeTiming).toEqual({
      pingIntervalMs: 10_000,
      clockBurst: 5,
      clockBurstSpacingMs: 250,
      identifyTimeoutMs: 5000,
      serverPingIntervalMs: 15_000,
      idleTimeoutMs: 40_000,
      typingTtlMs: 6000,
      soundMaxAgeMs: 1500,
    });
  });
});

describe('failure codes', () => {
  it('are exactly the agreed codes', () => {
    expect(failureCodes).toEqual([
      'bad_request',
      'unauthorized',
      'forbidden',
      'not_found',
      'conflict',
      'rate_limited',
      'payload_too_large',
      'unsupported_media',
      'credentials_invalid',
      'invite_invalid',
      'username_taken',
      'email_taken',
      'client_outdated',
      'not_in_voice',
      'queue_full',
      'stage_mixed_spotify',
      'media_unavailable',
      'provider_unavailable',
      'provider_error',
      'quota_exceeded',
      'internal',
    ]);
  });
  it('ties the bound statuses both ways', () => {
    expect(statusByCode).toEqual({
      unauthorized: 401,
      forbidden: 403,
      not_found: 404,
      payload_too_large: 413,
      rate_limited: 429,
    });
    expect(codeForStatus(429)).toBe('rate_limited');
    expect(codeForStatus(500)).toBeNull();
  });
  it('never lets an unbound code borrow a bound status', () => {
    const bound = new Set<number>(Object.values(statusByCode));
    for (const code of failureCodes) {
      const s = statusForCode(code);
      if (code in statusByCode) expect(s).toBe(statusByCode[code as keyof typeof statusByCode]);
      else expect(bound.has(s), code).toBe(false);
    }
  });
  it('word each code once, a different sentence per code; an internal one names its status', () => {
    const texts = failureCodes.map((code) => failureMessage(code));
    expect(new Set(texts).size).toBe(failureCodes.length);
    for (const text of texts) expect(text).toMatch(/^\p{Lu}.*\.$/u);
    expect(failureMessage('internal', 502)).toBe('Er ging iets mis op de server (502).');
    expect(failureMessage('internal')).toBe(failureMessages.internal);
    expect(failureMessage('forbidden', 403)).toBe(failureMessages.forbidden);
  });
  it('parses the error body and refuses unknown codes', () => {
    const good = parse(ErrorBodySchema, {
      error: { code: 'not_found', message: 'Niet gevonden', extra: 1 },
    });
    expect(good).toEqual({
      ok: true,
      value: { error: { code: 'not_found', message: 'Niet gevonden' } },
    });
    expect(parse(ErrorBodySchema, { error: { code: 'teapot', message: 'x' } }).ok).toBe(false);
  });
});

describe('permission rules', () => {
  const owner: Actor = { id: 'o', role: 'owner' };
  const admin: Actor = { id: 'a', role: 'admin' };
  const admin2: Actor = { id: 'a2', role: 'admin' };
  const member: Actor = { id: 'm', role: 'member' };
  const member2: Actor = { id: 'm2', role: 'member' };

  it.each([
    [admin, admin2, false],
    [admin, member, true],
    [owner, admin, true],
    [owner, member, true],
    [owner, owner, false],
    [admin, owner, false],
    [admin, admin, false],
    [member, member2, false],
    [member, admin, false],
    [owner, { id: 'o2', role: 'owner' } as Actor, false],
    [null, member, false],
  ])('manageAccount %#', (actor, target, expected) => {
    expect(permissionsFor(actor).manageAccount(target)).toBe(expected);
  });

  it('setRole is the owner on anyone but an owner', () => {
    expect(permissionsFor(owner).setRole(admin)).toBe(true);
    expect(permissionsFor(owner).setRole({ id: 'o2', role: 'owner' })).toBe(false);
    expect(permissionsFor(admin).setRole(member)).toBe(false);
  });

  it('creator rules: staff or own, a null creator never matches', () => {
    const p = permissionsFor(member);
    expect(p.manageChannel({ createdBy: 'm' })).toBe(true);
    expect(p.manageChannel({ createdBy: 'x' })).toBe(false);
    expect(p.manageSoundboard({ createdBy: null })).toBe(false);
    expect(permissionsFor({ id: '', role: 'member' }).manageSound({ createdBy: null })).toBe(false);
    expect(permissionsFor(admin).managePlaylist({ createdBy: null })).toBe(true);
    expect(p.editMessage({ authorId: 'm' })).toBe(true);
    expect(permissionsFor(admin).editMessage({ authorId: 'm' })).toBe(false);
    expect(permissionsFor(admin).deleteMessage({ authorId: 'm' })).toBe(true);
    expect(p.deleteMessage({ authorId: null })).toBe(false);
    expect(p.reorderChannels()).toBe(false);
    expect(permissionsFor(admin).manageInvites()).toBe(true);
  });

  // Each permission for every actor (nobody, owner, admin, member m) on a target that is
  // m's own, someone else's, or has no creator: T passes, F fails, in that order.
  const actors = [null, owner, admin, member] as const;
  const mine = { createdBy: 'm', authorId: 'm' };
  const other = { createdBy: 'x', authorId: 'x' };
  const nobody = { createdBy: null, authorId: null };
  it.each([
    ['manageChannel', 'FFF TTT TTT TFF'],
    ['manageSoundboard', 'FFF TTT TTT TFF'],
    ['manageSound', 'FFF TTT TTT TFF'],
    ['managePlaylist', 'FFF TTT TTT TFF'],
    ['deleteMessage', 'FFF TTT TTT TFF'],
    ['editMessage', 'FFF FFF FFF TFF'],
    ['manageInvites', 'FFF TTT TTT FFF'],
    ['deleteChannel', 'FFF TTT TTT FFF'],
    ['reorderChannels', 'FFF TTT TTT FFF'],
  ] as const)('%s by actor and target', (name, expected) => {
    const got = actors
      .map((a) =>
        [mine, other, nobody]
          .map((t) => ((permissionsFor(a)[name] as (t: object) => boolean)(t) ? 'T' : 'F'))
          .join(''),
      )
      .join(' ');
    expect(got).toBe(expected);
  });

  it.each([
    [owner, admin, true],
    [owner, member, true],
    [owner, owner, false],
    [owner, { id: 'o2', role: 'owner' } as Actor, false],
    [admin, member, false],
    [admin, admin2, false],
    [member, member2, false],
    [null, member, false],
  ])('setRole %#', (actor, target, expected) => {
    expect(permissionsFor(actor).setRole(target)).toBe(expected);
  });

  it('everything is false while nobody is signed in', () => {
    const p = permissionsFor(null);
    expect(p.manageInvites()).toBe(false);
    expect(p.manageChannel({ createdBy: null })).toBe(false);
    expect(p.deleteMessage({ authorId: 'm' })).toBe(false);
  });

  it('names roles in Dutch', () => {
    expect(roleNames).toEqual({ owner: 'Eigenaar', admin: 'Beheerder', member: 'Lid' });
  });
});

describe('account values', () => {
  it.each([
    ['0.6.0', true],
    ['10.20.30', true],
    ['0.6', false],
    ['00.6.0', false],
    ['v0.6.0', false],
    ['0.6.0 ', false],
  ])('version %j', (v, ok) => {
    const r = parse(Version, v);
    expect(r.ok).toBe(ok);
    if (!r.ok) expect(r.issues[0]?.message).toBe('Een versie is x.y.z');
  });

  it.each([
    ['piet', true, undefined],
    ['p.i-e_t9', true, undefined],
    ['Piet', false, 'Alleen kleine letters, cijfers, punt, streepje en underscore'],
    ['.piet', false, 'Alleen kleine letters, cijfers, punt, streepje en underscore'],
    ['p', false, 'Een gebruikersnaam is 2 tot 24 tekens lang'],
    ['a'.repeat(25), false, 'Een gebruikersnaam is 2 tot 24 tekens lang'],
  ])('user name %j', (name, ok, message) => {
    const r = parse(Username, name);
    expect(r.ok).toBe(ok);
    if (!r.ok) expect(r.issues.map((i) => i.message)).toContain(message);
  });

  it('trims a display name before counting', () => {
    expect(parse(DisplayName, `  ${'x'.repeat(40)}  `)).toEqual({
      ok: true,
      value: 'x'.repeat(40),
    });
    expect(parse(DisplayName, '    ').ok).toBe(false);
    // 20 astral characters are 40 code units: at the bound; one more is over it.
    expect(parse(DisplayName, '😀'.repeat(20)).ok).toBe(true);
    expect(parse(DisplayName, '😀'.repeat(20) + 'x').ok).toBe(false);
  });

  it('counts a new password as typed, spaces included', () => {
    expect(parse(NewPassword, '          ')).toEqual({ ok: true, value: '          ' });
    expect(parse(NewPassword, ' short ').ok).toBe(false);
  });

  it.each([
    ['piet@example.nl', true],
    ["o'brien+tag@mail.example.com", true],
    ['piet.@example.nl', false],
    ['piet@example', false],
    ['piet@-x.nl', false],
    [`${'a'.repeat(245)}@example.nl`, false],
  ])('e-mail %j', (email, ok) => {
    expect(parse(Email, email).ok).toBe(ok);
  });
});

describe('query numbers and flags', () => {
  const limit = queryNumber(int({ min: 1, max: 100 })).default(50);
  it.each([
    ['50', 50],
    [' 7 ', 7],
    [12, 12],
    [undefined, 50],
  ])('limit %j is %j', (input, value) => {
    expect(parse(limit, input)).toEqual({ ok: true, value });
  });
  it.each(['', 'abc', '0x10', '1.5', '0', '101', 'Infinity'])('limit %j is refused', (input) => {
    expect(parse(limit, input).ok).toBe(false);
  });
  it('speaks Dutch for letters', () => {
    const r = parse(limit, 'veel');
    expect(r.ok ? '' : messageAt(r.issues)).toBe('Een getal is nodig');
  });

  it.each([
    ['TRUE', true],
    ['yes', true],
    ['Enabled', true],
    ['y', true],
    ['1', true],
    ['off', false],
    ['N', false],
    ['disabled', false],
    [false, false],
  ])('flag %j', (input, value) => {
    expect(parse(queryFlag, input)).toEqual({ ok: true, value });
  });
  it.each(['', 'maybe', 'ja', '2'])('flag %j is refused', (input) => {
    expect(parse(queryFlag, input).ok).toBe(false);
  });
});

describe('id order', () => {
  it('compares code unit by code unit, not by locale or number', () => {
    const ids = ['01J0B', '01J0a', '01J09', '01J0A', '\u{1F600}', '\uFFFF'];
    // An astral character starts with a surrogate (0xD83D), which sorts before U+FFFF.
    expect([...ids].sort(compareIds)).toEqual([
      '01J09',
      '01J0A',
      '01J0B',
      '01J0a',
      '\u{1F600}',
      '\uFFFF',
    ]);
    expect(compareIds('10', '9')).toBe(-1);
    expect(compareIds('m1', 'm1')).toBe(0);
  });
});

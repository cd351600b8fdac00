import { describe, expect, it } from 'vitest';
import type { z } from 'zod';
import {
  Attachment,
  Channel,
  ChannelCreationBody,
  DisplayName,
  illFormedMessage,
  ChannelOrderBody,
  Identifier,
  Invite,
  InviteCreationBody,
  LoginBody,
  MediaItem,
  Message,
  MessageCreationBody,
  MessageEditBody,
  MessagePageQuery,
  MessageSearchQuery,
  messageAt,
  Ok,
  parse,
  ProfileChangeBody,
  Reaction,
  RegistrationBody,
  Release,
  ReleaseUploadFields,
  ServiceMeta,
  Sound,
  SoundboardCreationBody,
  SoundUploadFields,
  User,
  UserWithEmail,
  valueMessages,
} from '../src/index.ts';
import * as f from '../src/testing.ts';

type Case = [
  label: string,
  input: unknown,
  ok: boolean,
  check?: (value: unknown) => void,
  message?: string,
];

/** Runs a table of inputs against a record; a refused case may name the message it expects. */
function table(schema: z.ZodType, cases: Case[]) {
  it.each(cases)('%s', (_label, input, ok, check, message) => {
    const r = parse(schema, input);
    if (!r.ok && ok) throw new Error(JSON.stringify(r.issues));
    expect(r.ok).toBe(ok);
    if (r.ok && check) check(r.value);
    if (!r.ok && message !== undefined) expect(r.issues.map((i) => i.message)).toContain(message);
  });
}

describe('common types', () => {
  describe('Identifier', () => {
    table(Identifier, [
      ['one character', 'a', true],
      ['64 characters', 'x'.repeat(64), true],
      ['empty', '', false],
      ['65 characters', 'x'.repeat(65), false],
      // 32 astral characters are 64 code units; 33 are 66, over the bound.
      ['32 astral characters', '😀'.repeat(32), true],
      ['33 astral characters', '😀'.repeat(33), false],
      ['a number', 5, false],
    ]);
  });
  describe('Ok', () => {
    table(Ok, [
      ['true', { ok: true }, true],
      ['false', { ok: false }, false],
      ['text true', { ok: 'true' }, false],
    ]);
  });
});

describe('accounts', () => {
  describe('User', () => {
    table(User, [
      ['valid', f.user(), true],
      [
        'drops an unknown field',
        { ...f.user(), password: 'geheim' },
        true,
        (v) => expect(v).not.toHaveProperty('password'),
      ],
      [
        'trims the display name',
        f.user('u1', { displayName: '  Piet  ' }),
        true,
        (v) => expect((v as { displayName: string }).displayName).toBe('Piet'),
      ],
      ['unknown role', { ...f.user(), role: 'god' }, false],
      ['avatar absent (must be null)', { ...f.user(), avatarUrl: undefined }, false],
      ['negative timestamp', f.user('u1', { createdAt: -1 }), false],
      ['fractional timestamp', f.user('u1', { createdAt: 1.5 }), false],
      ['upper-case user name', f.user('u1', { username: 'Piet' }), false],
    ]);
  });
  it('User with e-mail keeps the e-mail, User drops it', () => {
    const withEmail = f.me('u1', { email: 'piet@example.nl' });
    expect(parse(UserWithEmail, withEmail)).toMatchObject({
      ok: true,
      value: { email: 'piet@example.nl' },
    });
    expect(parse(User, withEmail)).toEqual({ ok: true, value: f.user() });
  });

  describe('Display name', () => {
    const { displayNameControl: control, displayNameInvisible: invisible } = valueMessages;
    // prettier-ignore
    table(DisplayName, [
      ['letters of any script', 'Zoë عبد الله 李', true],
      ['emoji with joiners and selectors', '👩‍💻 Piet ❤️', true],
      ['forty units of astral characters', '😀'.repeat(20), true],
      ['a zero-width space between letters', 'Pi\u200bet', true],
      ['NUL', 'Pi\u0000et', false, undefined, control],
      ['a newline', 'Piet\nBeheerder', false, undefined, control],
      ['a tab', 'Piet\tde Vries', false, undefined, control],
      ['a C1 control', 'Piet\u0085', false, undefined, control],
      ['a line separator', 'Piet\u2028Beheerder', false, undefined, control],
      ['a right-to-left override', '\u202eteip', false, undefined, control],
      ['a left-to-right embedding', '\u202aPiet', false, undefined, control],
      ['an isolate', 'Piet\u2067x\u2069', false, undefined, control],
      ['zero-width characters only', '\u200b\u200c\u200d\u2060', false, undefined, invisible],
      ['a Hangul filler only', '\u3164', false, undefined, invisible],
      ['direction marks and a blank braille pattern', '\u200e\u2800\u200f', false, undefined, invisible],
      ['variation selectors only', '\ufe0f\ufe0f', false, undefined, invisible],
      ['a lone surrogate', 'Piet\udc00', false, undefined, illFormedMessage],
    ]);
  });

  describe('Registration body', () => {
    const body = (over: Record<string, unknown> = {}) => ({
      ...f.registration('abc-DEF_123', 'piet', { displayName: 'Piet', password: 'correct horse' }),
      ...over,
    });
    table(RegistrationBody, [
      ['valid without device', body(), true],
      [
        'valid with device',
        body({ device: '  Laptop  ' }),
        true,
        (v) => expect((v as { device: string }).device).toBe('Laptop'),
      ],
      ['invite code with a space', body({ inviteCode: 'abc def' }), false],
      [
        'short password',
        body({ password: 'kort' }),
        false,
        undefined,
        'Een wachtwoord is minstens 10 tekens lang',
      ],
      [
        'bad user name',
        body({ username: 'Piet!' }),
        false,
        undefined,
        'Alleen kleine letters, cijfers, punt, streepje en underscore',
      ],
      ['device of 61', body({ device: 'x'.repeat(61) }), false],
    ]);
  });

  describe('Login body', () => {
    table(LoginBody, [
      [
        'user name',
        { username: ' piet ', password: 'x' },
        true,
        (v) => expect((v as { username: string }).username).toBe('piet'),
      ],
      ['e-mail', { username: 'piet@example.nl', password: 'x' }, true],
      ['only spaces', { username: '   ', password: 'x' }, false],
      ['empty password', { username: 'piet', password: '' }, false],
      ['password of 201', { username: 'piet', password: 'x'.repeat(201) }, false],
    ]);
  });

  describe('Profile change body', () => {
    table(ProfileChangeBody, [
      ['empty', {}, true],
      [
        'remove the avatar',
        { avatarFileId: null },
        true,
        (v) => expect(v).toEqual({ avatarFileId: null }),
      ],
      ['empty display name', { displayName: '  ' }, false],
    ]);
  });

  describe('Invite', () => {
    table(Invite, [
      ['unlimited', f.invite(), true],
      ['max uses 0', f.invite('abc', { maxUses: 0 }), false],
      ['negative uses', f.invite('abc', { uses: -1 }), false],
    ]);
  });

  describe('Invite creation body', () => {
    table(InviteCreationBody, [
      ['defaults', {}, true, (v) => expect(v).toEqual({ maxUses: 1, expiresInHours: 168 })],
      [
        'null means unlimited, not the default',
        { maxUses: null, expiresInHours: null },
        true,
        (v) => expect(v).toEqual({ maxUses: null, expiresInHours: null }),
      ],
      ['101 uses', { maxUses: 101 }, false],
      ['2161 hours', { expiresInHours: 2161 }, false],
      ['uses as text', { maxUses: '5' }, false],
    ]);
  });
});

describe('channels', () => {
  describe('Channel', () => {
    table(Channel, [
      ['valid', f.channel(), true],
      [
        '40 spaces and a letter trims to one letter',
        f.channel('c1', { name: ' '.repeat(40) + 'a' }),
        true,
        (v) => expect((v as { name: string }).name).toBe('a'),
      ],
      ['only spaces', f.channel('c1', { name: '     ' }), false],
      ['negative position', f.channel('c1', { position: -3 }), true],
      ['topic of 201', f.channel('c1', { topic: 'x'.repeat(201) }), false],
      [
        'topic is not trimmed',
        f.channel('c1', { topic: '  x  ' }),
        true,
        (v) => expect((v as { topic: string }).topic).toBe('  x  '),
      ],
    ]);
  });
  describe('Channel creation and order', () => {
    it('defaults the topic to empty', () => {
      expect(parse(ChannelCreationBody, { name: 'muziek' })).toEqual({
        ok: true,
        value: { name: 'muziek', topic: '' },
      });
    });
    it('orders 1 to 200 channels', () => {
      expect(parse(ChannelOrderBody, { ids: [] }).ok).toBe(false);
      expect(
        parse(ChannelOrderBody, { ids: Array.from({ length: 200 }, (_, i) => `c${i}`) }).ok,
      ).toBe(true);
      expect(
        parse(ChannelOrderBody, { ids: Array.from({ length: 201 }, (_, i) => `c${i}`) }).ok,
      ).toBe(false);
    });
  });
});

describe('messages', () => {
  describe('Message', () => {
    table(Message, [
      ['valid', f.message(), true],
      [
        'with embeds and attachments',
        f.message('m1', 'c1', 'u1', {
          embeds: [f.youtubeItem(), f.dumpertItem()],
          attachments: [f.attachment()],
        }),
        true,
      ],
      [
        'system message',
        f.message('m1', 'c1', null, {
          kind: 'system',
          system: { type: 'member.joined', userId: 'u2' },
        }),
        true,
      ],
      [
        'stage.started needs a media item',
        { ...f.message(), kind: 'system', system: { type: 'stage.started', userId: null } },
        false,
      ],
      [
        'unknown system tag',
        { ...f.message(), system: { type: 'member.left', userId: 'u2' } },
        false,
      ],
      ['content of 4000 astral code units', { ...f.message(), content: '😀'.repeat(2000) }, true],
      ['content of 4002 code units', { ...f.message(), content: '😀'.repeat(2001) }, false],
      ['nonce of 65', { ...f.message(), nonce: 'n'.repeat(65) }, false],
      [
        'embed on a foreign host',
        { ...f.message(), embeds: [f.youtubeItem({ url: 'https://youtube.com.evil.nl/watch' })] },
        false,
      ],
      [
        'unknown field in an embed is dropped',
        { ...f.message(), embeds: [{ ...f.youtubeItem(), secret: 1 }] },
        true,
        (v) => expect((v as { embeds: object[] }).embeds[0]).not.toHaveProperty('secret'),
      ],
    ]);
  });

  describe('Attachment', () => {
    table(Attachment, [
      ['valid', f.attachment(), true],
      ['width 0', f.attachment('f1', { width: 0 }), false],
      ['unknown kind', { ...f.attachment(), kind: 'pdf' }, false],
      ['negative size', f.attachment('f1', { size: -1 }), false],
    ]);
  });

  describe('Reaction', () => {
    table(Reaction, [
      ['thumbs up', { emoji: '👍', count: 1, userIds: ['u1'] }, true],
      [
        'heart without VS16 gets it',
        { emoji: '❤', count: 1, userIds: [] },
        true,
        (v) => expect((v as { emoji: string }).emoji).toBe('❤️'),
      ],
      ['two emoji', { emoji: '👍👍', count: 1, userIds: [] }, false],
      ['a letter', { emoji: 'a', count: 1, userIds: [] }, false],
      ['count 0', { emoji: '👍', count: 0, userIds: [] }, false],
    ]);
  });

  describe('Message creation body', () => {
    table(MessageCreationBody, [
      [
        'text',
        { content: 'hoi' },
        true,
        (v) => expect(v).toEqual({ content: 'hoi', attachmentIds: [] }),
      ],
      [
        'only spaces',
        { content: '   ' },
        false,
        undefined,
        'Een bericht heeft tekst of een bijlage nodig',
      ],
      ['nothing at all', {}, false, undefined, 'Een bericht heeft tekst of een bijlage nodig'],
      ['spaces with an attachment', { content: '   ', attachmentIds: ['f1'] }, true],
      ['11 attachments', { attachmentIds: Array.from({ length: 11 }, (_, i) => `f${i}`) }, false],
      ['content of 4001', { content: 'x'.repeat(4001) }, false],
    ]);
    it('places the empty-message failure on the content field', () => {
      const r = parse(MessageCreationBody, { content: ' ' });
      expect(r.ok ? undefined : messageAt(r.issues, 'content')).toBe(
        'Een bericht heeft tekst of een bijlage nodig',
      );
    });
  });

  describe('Message edit body', () => {
    table(MessageEditBody, [
      ['trimmed', { content: '  nieuw  ' }, true, (v) => expect(v).toEqual({ content: 'nieuw' })],
      ['only spaces', { content: '  ' }, false],
      ['4000 after trimming', { content: ` ${'x'.repeat(4000)} ` }, true],
    ]);
  });

  describe('Message page query', () => {
    table(MessagePageQuery, [
      ['text 50 is the number 50', { limit: '50' }, true, (v) => expect(v).toEqual({ limit: 50 })],
      ['absent limit is 50', {}, true, (v) => expect(v).toEqual({ limit: 50 })],
      ['letters', { limit: 'veel' }, false, undefined, 'Een getal is nodig'],
      ['101', { limit: '101' }, false],
      ['before and after', { before: 'm1', after: 'm0' }, true],
    ]);
  });

  describe('Message search query', () => {
    table(MessageSearchQuery, [
      [
        'two letters after trimming',
        { q: '  ab  ' },
        true,
        (v) => expect(v).toEqual({ q: 'ab', limit: 25 }),
      ],
      ['one letter with spaces', { q: '  a  ' }, false],
      ['limit 51', { q: 'kat', limit: '51' }, false],
    ]);
  });
});

describe('service information', () => {
  describe('Service meta', () => {
    table(ServiceMeta, [
      ['valid', f.meta(), true],
      [
        'unknown feature dropped',
        {
          ...f.meta(),
          features: { youtubeSearch: true, spotifyClientId: 'x', voice: true, beta: true },
        },
        true,
        (v) => expect((v as { features: object }).features).not.toHaveProperty('beta'),
      ],
      [
        'spotify client id absent',
        { ...f.meta(), features: { youtubeSearch: true, voice: true } },
        false,
      ],
    ]);
  });
  describe('Release', () => {
    const asset = { url: 'https://x/a.exe', fileName: 'a.exe', size: 10 };
    table(Release, [
      [
        'windows only',
        { version: '0.6.1', publishedAt: 1, notes: '', platforms: { windows: asset } },
        true,
      ],
      [
        'unknown platform dropped',
        { version: '0.6.1', publishedAt: 1, notes: '', platforms: { linux: asset } },
        true,
        (v) => expect((v as { platforms: object }).platforms).toEqual({}),
      ],
      [
        'bad version',
        { version: '0.6', publishedAt: 1, notes: '', platforms: {} },
        false,
        undefined,
        'Een versie is x.y.z',
      ],
      [
        'empty asset',
        {
          version: '0.6.1',
          publishedAt: 1,
          notes: '',
          platforms: { windows: { ...asset, size: 0 } },
        },
        false,
      ],
    ]);
  });
  describe('Release upload fields', () => {
    table(ReleaseUploadFields, [
      [
        'notes default',
        { signature: 'sig' },
        true,
        (v) => expect(v).toEqual({ signature: 'sig', notes: '' }),
      ],
      ['empty signature', { signature: '' }, false],
    ]);
  });
});

describe('soundboards', () => {
  describe('Sound', () => {
    table(Sound, [
      ['valid', f.sound(), true],
      ['volume 2', f.sound('s1', { volume: 2 }), true],
      ['volume 2.1', f.sound('s1', { volume: 2.1 }), false],
      ['duration 0', f.sound('s1', { durationMs: 0 }), false],
      ['no emoji', f.sound('s1', { emoji: null }), true],
      ['text as emoji', f.sound('s1', { emoji: ':)' }), false],
    ]);
  });
  describe('Soundboard creation body', () => {
    table(SoundboardCreationBody, [
      [
        'board for every channel',
        { channelId: null, name: ' Memes ' },
        true,
        (v) => expect(v).toEqual({ channelId: null, name: 'Memes', emoji: null }),
      ],
      ['channel id absent', { name: 'Memes' }, false],
      ['name of 33', { channelId: 'c1', name: 'x'.repeat(33) }, false],
    ]);
  });
  describe('Sound upload fields', () => {
    table(SoundUploadFields, [
      [
        'from multipart text',
        { name: 'Toeter', startMs: '0', endMs: '1500' },
        true,
        (v) => expect(v).toEqual({ name: 'Toeter', startMs: 0, endMs: 1500, volume: 1 }),
      ],
      [
        'volume as text',
        { name: 'Toeter', startMs: '0', endMs: '1500', volume: '0.5' },
        true,
        (v) => expect((v as { volume: number }).volume).toBe(0.5),
      ],
      [
        'end before start',
        { name: 'Toeter', startMs: '2000', endMs: '1000' },
        false,
        undefined,
        'Het einde ligt voor het begin',
      ],
      [
        'end equals start',
        { name: 'Toeter', startMs: '1000', endMs: '1000' },
        false,
        undefined,
        'Het einde ligt voor het begin',
      ],
      ['exactly 30 s', { name: 'Toeter', startMs: '1000', endMs: '31000' }, true],
      [
        'over 30 s',
        { name: 'Toeter', startMs: '1000', endMs: '31001' },
        false,
        undefined,
        'Een geluid duurt hooguit 30 seconden',
      ],
      ['volume 3', { name: 'Toeter', startMs: '0', endMs: '10', volume: '3' }, false],
    ]);
  });
});

describe('media items', () => {
  table(MediaItem, [
    ['youtube', f.youtubeItem(), true],
    ['dumpert hls', f.dumpertItem(), true],
    ['duration over 12 hours', f.youtubeItem({ durationMs: 43_200_001 }), false],
    ['duration 0', f.youtubeItem({ durationMs: 0 }), false],
    ['title of 301', f.youtubeItem({ title: 'x'.repeat(301) }), false],
    [
      'youtube playback with a bad id',
      f.youtubeItem({ playback: { type: 'youtube', videoId: 'short' } }),
      false,
    ],
    ['unknown playback type', { ...f.youtubeItem(), playback: { type: 'vimeo', id: '1' } }, false],
    [
      'hls on the page domain, not the media host',
      f.dumpertItem({
        playback: { type: 'hls', url: 'https://www.dumpert.nl/x.m3u8', mp4Url: null },
      }),
      false,
    ],
    [
      'soundcloud track',
      f.youtubeItem({
        source: 'soundcloud',
        playback: { type: 'soundcloud', trackUrl: 'https://api.soundcloud.com/tracks/123456' },
      }),
      true,
    ],
    [
      'soundcloud track over http',
      f.youtubeItem({
        playback: { type: 'soundcloud', trackUrl: 'http://api.soundcloud.com/tracks/123456' },
      }),
      false,
    ],
    [
      'soundcloud track with a query',
      f.youtubeItem({
        playback: { type: 'soundcloud', trackUrl: 'https://api.soundcloud.com/tracks/123456?x=1' },
      }),
      false,
    ],
    [
      'spotify uri',
      f.youtubeItem({ playback: { type: 'spotify', uri: 'spotify:track:4uLU6hMCjMI75M1A2tKUQC' } }),
      true,
    ],
    [
      'spotify uri too short',
      f.youtubeItem({ playback: { type: 'spotify', uri: 'spotify:track:4uLU6h' } }),
      false,
    ],
  ]);
});

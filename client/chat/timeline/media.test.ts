import type { Role } from '@jabberden/contract';
import { dumpertItem, message, youtubeItem } from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { mediaRequestOf, mentionsMember, rowActions } from './media.ts';

const spotify = (over = {}) =>
  youtubeItem({
    source: 'spotify',
    sourceId: '4uLU6hMCjMI75M1A2tKUQC',
    kind: 'audio',
    title: 'Nummer',
    subtitle: 'Artiest',
    durationMs: 200_000,
    thumbnailUrl: 'https://i.scdn.co/image/ab67616d0000b273aaaaaaaaaa',
    url: 'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC',
    playback: { type: 'spotify', uri: 'spotify:track:4uLU6hMCjMI75M1A2tKUQC' },
    ...over,
  });

describe('the media request of a link card', () => {
  it('takes the start time of the first link to the same video', () => {
    const text = 'kijk https://youtu.be/aaaaaaaaaaa?t=5 en https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1m30s en https://youtu.be/dQw4w9WgXcQ?t=9';
    expect(mediaRequestOf(youtubeItem(), text)).toEqual({ source: 'youtube', sourceId: 'dQw4w9WgXcQ', startMs: 90_000 });
    expect(mediaRequestOf(youtubeItem(), 'geen link')).toEqual({ source: 'youtube', sourceId: 'dQw4w9WgXcQ' });
  });

  it('gives Spotify its details, and no buttons without a duration', () => {
    expect(mediaRequestOf(spotify(), '')).toMatchObject({ meta: { title: 'Nummer', durationMs: 200_000 } });
    expect(mediaRequestOf(spotify({ durationMs: null }), '')).toBeNull();
  });

  it('leaves out a cover that is not on the Spotify image host', () => {
    expect(mediaRequestOf(spotify({ thumbnailUrl: 'https://elders.example/image/ab67616d0000b273aaaaaaaaaa' }), '')?.meta?.thumbnailUrl).toBeNull();
  });

  it('gives nothing for an invalid source id', () => {
    expect(mediaRequestOf(dumpertItem(), '')).toEqual({ source: 'dumpert', sourceId: dumpertItem().sourceId });
    expect(mediaRequestOf(dumpertItem({ sourceId: 'nee' }), '')).toBeNull();
  });
});

describe('row actions', () => {
  const actor = (role: Role) => ({ id: 'me', role });
  it.each([
    ['own message', 'member', 'me', { edit: true, delete: true }],
    ["somebody else's, as member", 'member', 'u2', { edit: false, delete: false }],
    ["somebody else's, as admin", 'admin', 'u2', { edit: false, delete: true }],
    ["somebody else's, as owner", 'owner', 'u2', { edit: false, delete: true }],
  ] as const)('%s', (_, role, author, allowed) => {
    expect(rowActions(actor(role), message('m1', 'c1', author), false)).toMatchObject({ reply: true, ...allowed });
  });

  it('offers nothing on pending, deleted or system rows, and copy only with content', () => {
    const none = { reply: false, edit: false, delete: false, copy: false };
    expect(rowActions(actor('owner'), message('m1', 'c1', 'me'), true)).toEqual(none);
    expect(rowActions(actor('owner'), message('m1', 'c1', 'me', { deleted: true }), false)).toEqual(none);
    expect(rowActions(actor('owner'), message('m1', 'c1', null, { kind: 'system' }), false)).toEqual(none);
    expect(rowActions(actor('owner'), message('m1', 'c1', 'me', { content: '  ' }), false).copy).toBe(false);
  });

  it('mentions count only from others, on live user messages', () => {
    const m = (over = {}) => message('m1', 'c1', 'u2', { mentions: ['me'], ...over });
    expect([mentionsMember(m(), 'me'), mentionsMember(m({ authorId: 'me' }), 'me'), mentionsMember(m({ deleted: true }), 'me'), mentionsMember(m({ mentions: [] }), 'me')]).toEqual([true, false, false, false]);
  });
});

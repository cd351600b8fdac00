import type { MediaItem, Progress } from '@jabberden/contract';
import { dumpertItem, T0, youtubeItem } from '@jabberden/contract/testing';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ItemGrid, MediaItemView, type ItemSize } from './MediaItemView.tsx';
import type { StageMark } from './marks.ts';

// The item's looks in each size, with each mark, as a member and a screen reader meet them.

const audio = (over: Partial<MediaItem> = {}): MediaItem =>
  youtubeItem({
    source: 'soundcloud',
    sourceId: 'artiest/nummer',
    kind: 'audio',
    title: 'Nummer',
    subtitle: 'Artiest',
    thumbnailUrl: 'https://i1.sndcdn.com/artworks-1-t500x500.jpg',
    durationMs: 180_000,
    url: 'https://soundcloud.com/artiest/nummer',
    ...over,
  });

const progress = (positionMs: number, completed = false): Progress => ({
  positionMs,
  completed,
  watchedAt: T0,
});

function show(
  over: {
    media?: MediaItem;
    size?: ItemSize;
    meta?: string | null;
    progress?: Progress | null;
    stageMark?: StageMark | null;
  } = {},
) {
  return render(
    <MediaItemView
      media={over.media ?? youtubeItem()}
      size={over.size ?? 'row'}
      meta={over.meta === undefined ? 'Rick Astley' : over.meta}
      progress={over.progress ?? null}
      stageMark={over.stageMark ?? null}
    />,
  );
}

const thumbOf = (container: HTMLElement) => container.querySelector('.lib-thumb')!;

describe('the sizes', () => {
  it.each<[ItemSize, 'video' | 'audio', boolean]>([
    ['card', 'video', false],
    ['card', 'audio', false],
    ['tile', 'video', false],
    ['tile', 'audio', false],
    ['row', 'video', false],
    ['row', 'audio', true],
  ])('a %s of %s has a square thumbnail: %s', (size, kind, square) => {
    const { container } = show({ size, media: kind === 'audio' ? audio() : youtubeItem() });
    const button = screen.getByRole('button');
    expect(button.classList.contains(`lib-item-${size}`)).toBe(true);
    expect(thumbOf(container).classList.contains('lib-thumb-square')).toBe(square);
    expect(button.textContent).toContain(kind === 'audio' ? 'Nummer' : 'Never Gonna Give You Up');
  });
});

describe('the grid of tiles', () => {
  it('puts each tile in its own list entry', () => {
    render(
      <ItemGrid label="Nieuw">
        {[youtubeItem(), dumpertItem()].map((media) => (
          <MediaItemView
            key={media.source}
            media={media}
            size="tile"
            meta={null}
            progress={null}
            stageMark={null}
          />
        ))}
      </ItemGrid>,
    );
    const list = screen.getByRole('list', { name: 'Nieuw' });
    const entries = screen.getAllByRole('listitem');
    expect(entries.map((li) => li.parentElement)).toEqual([list, list]);
    expect(entries.map((li) => li.querySelector('button')?.getAttribute('aria-label'))).toEqual([
      'Never Gonna Give You Up, 3:33',
      'Kat valt van kast',
    ]);
  });
});

describe('the marks', () => {
  it.each<[string, Parameters<typeof show>[0], string[], string[]]>([
    ['a plain item', {}, ['3:33'], ['NSFW', 'gezien', 'Speelt nu', 'In de wachtrij']],
    ['NSFW', { media: youtubeItem({ nsfw: true }) }, ['NSFW'], ['gezien']],
    ['seen', { progress: progress(213_000, true) }, ['gezien'], ['NSFW']],
    ['partly watched is not seen', { progress: progress(60_000) }, [], ['gezien']],
    ['playing now', { stageMark: 'Speelt nu' }, ['Speelt nu'], ['In de wachtrij']],
    ['queued', { stageMark: 'In de wachtrij' }, ['In de wachtrij'], ['Speelt nu']],
    ['no duration known', { media: dumpertItem() }, [], ['0:00']],
  ])('%s', (_, props, shown, absent) => {
    show(props);
    const button = screen.getByRole('button');
    for (const text of shown) expect(button.textContent).toContain(text);
    for (const text of absent) expect(button.textContent).not.toContain(text);
  });

  it.each<[string, Progress | null, number | null, string | null, boolean]>([
    ['none without progress', null, 200_000, null, false],
    ['position over duration', progress(50_000), 200_000, '25%', false],
    ['none without a duration', progress(50_000), null, null, false],
    ['full and muted when completed', progress(50_000, true), 200_000, '100%', true],
  ])('the progress line: %s', (_, p, durationMs, width, muted) => {
    const { container } = show({ media: youtubeItem({ durationMs }), progress: p });
    const line = container.querySelector<HTMLElement>('.lib-progress');
    if (width === null) {
      expect(line).toBeNull();
      return;
    }
    expect(line!.querySelector('span')!.style.width).toBe(width);
    expect(line!.classList.contains('lib-progress-done')).toBe(muted);
  });
});

describe('the accessible label', () => {
  it.each<[string, Parameters<typeof show>[0], string]>([
    [
      'joins title, meta, duration and NSFW',
      { media: youtubeItem({ nsfw: true }) },
      'Never Gonna Give You Up, Rick Astley, 3:33, NSFW',
    ],
    ['leaves out what is missing', { media: dumpertItem(), meta: null }, 'Kat valt van kast'],
    [
      'leaves the marks to the eye',
      { stageMark: 'Speelt nu', progress: progress(1, true) },
      'Never Gonna Give You Up, Rick Astley, 3:33',
    ],
  ])('%s', (_, props, name) => {
    show(props);
    expect(screen.getByRole('button').getAttribute('aria-label')).toBe(name);
    expect(screen.getByRole('button', { name })).toBeTruthy();
  });
});

describe('the thumbnail', () => {
  it('falls back to the icon when the picture does not load, and tries a new address', () => {
    const { container, rerender } = show();
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(youtubeItem().thumbnailUrl);
    expect(screen.queryByTestId('item-icon')).toBeNull();
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.queryByTestId('item-icon')).not.toBeNull();
    // The duration stays on the icon.
    expect(thumbOf(container).textContent).toContain('3:33');

    const other = youtubeItem({ thumbnailUrl: 'https://i.ytimg.com/vi/other/hqdefault.jpg' });
    rerender(
      <MediaItemView media={other} size="row" meta={null} progress={null} stageMark={null} />,
    );
    expect(container.querySelector('img')?.getAttribute('src')).toBe(other.thumbnailUrl);
  });

  it.each([
    ['no address', null],
    ['an address of another scheme', 'javascript:alert(1)'],
  ])('shows the icon for %s', (_, thumbnailUrl) => {
    const { container } = show({ media: youtubeItem({ thumbnailUrl }) });
    expect(container.querySelector('img')).toBeNull();
    expect(screen.queryByTestId('item-icon')).not.toBeNull();
  });
});

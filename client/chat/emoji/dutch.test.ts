import type { EmojiMartData } from '@emoji-mart/data';
import data from '@emoji-mart/data';
import dutch from 'emojibase-data/nl/compact.json';
import { init, SearchIndex } from 'emoji-mart';
import { beforeAll, describe, expect, it } from 'vitest';
import { dutchCatalogue, idsByText } from './dutch.ts';
import { CATEGORY_ORDER } from './texts.ts';

// The real data sets, searched by the picker's own index.

const catalogue = dutchCatalogue(data as unknown as EmojiMartData, dutch);

const natives = async (term: string): Promise<string[]> => {
  const found = ((await SearchIndex.search(term)) ?? []) as { skins: { native: string }[] }[];
  return found.map((e) => e.skins[0]!.native);
};

describe('the Dutch catalogue', () => {
  beforeAll(async () => {
    await init({
      data: catalogue,
      i18n: {},
      set: 'native',
      maxFrequentRows: 0,
      categories: CATEGORY_ORDER,
    });
  });

  it.each([
    ['hond', ['🐶', '🐕']],
    ['kat', ['🐱', '🐈']],
  ])('finds %s', async (term, wanted) => {
    const found = await natives(term);
    for (const emoji of wanted) expect(found).toContain(emoji);
  });

  it('names an emoji in Dutch', () => {
    expect(catalogue.emojis.dog!.name).toBe('hondengezicht');
  });

  it('puts an empty recent row first and leaves the source untouched', () => {
    const fresh = dutchCatalogue(data as unknown as EmojiMartData, dutch);
    expect(fresh.categories[0]).toEqual({ id: 'recent', emojis: [] });
    expect((data as unknown as EmojiMartData).categories[0]!.id).not.toBe('recent');
    expect((data as unknown as EmojiMartData).emojis.dog!.name).toBe('Dog Face');
  });

  it('finds the id of a text with or without its variation selector', () => {
    const ids = idsByText(catalogue);
    expect(ids.get('\u2764')).toBe('heart');
    expect(ids.get('👍🏽')).toBe('+1');
  });
});

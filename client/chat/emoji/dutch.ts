import type { EmojiMartData } from '@emoji-mart/data';

// The picker's catalogue in Dutch: its own data set gives the emoji, their categories,
// versions and skin tones; a Dutch data set gives each emoji its name and keywords, so a
// search for "hond" finds the dog.

export interface DutchEntry {
  hexcode: string;
  label: string;
  tags?: readonly string[];
}

/** Code points without variation selectors, upper case: both sets agree on that form. */
const bare = (hexcode: string) =>
  hexcode
    .toUpperCase()
    .split('-')
    .filter((part) => part !== 'FE0F' && part !== 'FE0E')
    .join('-');

/**
 * Names and keywords in Dutch on a copy of `data`, with an empty `recent` category in
 * front. An emoji the Dutch set lacks keeps its own name.
 */
export function dutchCatalogue(data: EmojiMartData, dutch: readonly DutchEntry[]): EmojiMartData {
  const byCode = new Map<string, DutchEntry>();
  for (const entry of dutch) byCode.set(bare(entry.hexcode), entry);
  const emojis: EmojiMartData['emojis'] = {};
  for (const [id, emoji] of Object.entries(data.emojis)) {
    const entry = byCode.get(bare(emoji.skins[0]?.unified ?? ''));
    emojis[id] = entry
      ? {
          ...emoji,
          name: entry.label,
          keywords: [...new Set([...entry.label.split(/\s+/), ...(entry.tags ?? [])])],
        }
      : { ...emoji };
  }
  return {
    ...data,
    emojis,
    categories: [
      { id: 'recent', emojis: [] },
      ...data.categories.map((c) => ({ ...c, emojis: [...c.emojis] })),
    ],
  };
}

/** Every skin's text to the emoji's id, variation selectors ignored. */
export function idsByText(data: EmojiMartData): Map<string, string> {
  const ids = new Map<string, string>();
  for (const emoji of Object.values(data.emojis)) {
    for (const skin of emoji.skins) ids.set(skin.native.replace(/[\uFE0E\uFE0F]/g, ''), emoji.id);
  }
  return ids;
}

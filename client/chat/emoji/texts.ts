// The picker's Dutch wording.

export const PICKER_TEXTS = {
  reactionLabel: 'Kies een reactie',
  composerLabel: 'Kies een emoji',
  search: 'Zoek een emoji',
  clear: 'Wissen',
  none: 'Geen emoji gevonden',
  one: 'Eén emoji gevonden',
  several: '%n emoji gevonden',
  categories: 'Categorieën',
  quick: 'Snelle reacties',
  more: 'Meer emoji',
  loading: 'Emoji laden…',
  failed: 'De emoji laden niet.',
  retry: 'Opnieuw proberen',
} as const;

/** The picker's categories by its own ids; `recent` is this client's list. */
export const CATEGORY_NAMES = {
  recent: 'Recentelijk gebruikt',
  people: 'mensen & lichaam',
  nature: 'dieren & natuur',
  foods: 'eten & drinken',
  places: 'reizen & plaatsen',
  activity: 'activiteiten',
  objects: 'objecten',
  symbols: 'symbolen',
  flags: 'vlaggen',
} as const;

export const CATEGORY_ORDER = Object.keys(CATEGORY_NAMES) as (keyof typeof CATEGORY_NAMES)[];

/** Neutral to dark, as the picker numbers them (1 to 6). */
export const SKIN_TONES = [
  'Geen huidskleur',
  'Lichte huidskleur',
  'Middellichte huidskleur',
  'Middelste huidskleur',
  'Middeldonkere huidskleur',
  'Donkere huidskleur',
] as const;

export const QUICK_REACTIONS = ['👍', '😂', '❤️', '🔥', '⚡', '😮'] as const;

/** "%n emoji gevonden" with its singular and its empty form. */
export function resultCount(n: number): string {
  if (n === 0) return PICKER_TEXTS.none;
  if (n === 1) return PICKER_TEXTS.one;
  return PICKER_TEXTS.several.replace('%n', String(n));
}

import type { EmojiMartData } from '@emoji-mart/data';
import data from '@emoji-mart/data';
import nl from '@emoji-mart/data/i18n/nl.json';
import dutch from 'emojibase-data/nl/compact.json';
import { Picker } from 'emoji-mart';
import { dutchCatalogue, idsByText } from './dutch.ts';
import { CATEGORY_NAMES, CATEGORY_ORDER, PICKER_TEXTS, resultCount, SKIN_TONES } from './texts.ts';

// The picker itself, loaded as its own chunk the first time a picker opens. Its data and
// texts are bundled: the page may fetch nothing else.

// The package's type file declares the record but not its default export.
const catalogue = dutchCatalogue(data as unknown as EmojiMartData, dutch);
const ids = idsByText(catalogue);
const recentCategory = catalogue.categories[0]!;

const SEARCH_TITLE = 'Zoekresultaten';

const i18n = {
  ...nl,
  search: PICKER_TEXTS.search,
  search_no_results_1: PICKER_TEXTS.none,
  search_no_results_2: '',
  pick: PICKER_TEXTS.composerLabel,
  categories: {
    ...nl.categories,
    ...CATEGORY_NAMES,
    frequent: CATEGORY_NAMES.recent,
    search: SEARCH_TITLE,
  },
  skins: {
    ...nl.skins,
    choose: 'Kies een huidskleur',
    ...Object.fromEntries(SKIN_TONES.map((name, i) => [String(i + 1), name])),
  },
};

const CLOCK =
  '<svg viewBox="0 0 24 24"><path d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20Zm0 18a8 8 0 1 1 0-16 8 8 0 0 1 0 16Zm1-13h-2v6l5 3 1-1.7-4-2.3Z"/></svg>';

// Inside the picker's own shadow root: the field's measures, which its variables do not reach.
const INNER_STYLE = `
.search input[type="search"] { height: 32px; padding-top: 0; padding-bottom: 0; border-radius: 8px; }
#root { border: 0; }
`;

export interface MountOptions {
  recent: readonly string[];
  onSelect(text: string): void;
}

/** Draws a picker into `container`; the answer takes it away again. */
export function mountPicker(container: HTMLElement, options: MountOptions): () => void {
  // The picker keeps its category objects between openings: the recent row is refilled each time.
  recentCategory.emojis = [
    ...new Set(
      options.recent
        .map((text) => ids.get(text.replace(/[\uFE0E\uFE0F]/g, '')))
        .filter((id): id is string => id !== undefined),
    ),
  ];
  const picker = new Picker({
    data: catalogue,
    i18n,
    locale: 'nl',
    set: 'native',
    theme: 'dark',
    previewPosition: 'none',
    skinTonePosition: 'search',
    navPosition: 'top',
    emojiSize: 24,
    emojiButtonSize: 35,
    perLine: 8,
    maxFrequentRows: 0,
    categories: CATEGORY_ORDER,
    categoryIcons: { recent: { svg: CLOCK } },
    autoFocus: true,
    onEmojiSelect: (emoji: { native?: string }) => {
      if (emoji.native) options.onSelect(emoji.native);
    },
  }) as unknown as HTMLElement;
  const style = document.createElement('style');
  style.textContent = INNER_STYLE;
  picker.shadowRoot?.appendChild(style);
  picker.classList.add('emoji-mart');
  const status = document.createElement('p');
  status.className = 'emoji-status';
  status.setAttribute('role', 'status');
  container.append(picker, status);
  const stop = annotate(picker.shadowRoot, status);
  return () => {
    stop();
    picker.remove();
    status.remove();
  };
}

/**
 * What the picker leaves in English or unsaid, added to what it draws: the field's label,
 * "Wissen", the category bar's name, and how many emoji a search found ("Geen emoji
 * gevonden" is shown, the other counts only announced).
 */
function annotate(root: ShadowRoot | null, status: HTMLElement): () => void {
  if (!root) return () => {};
  const label = (el: Element | null, text: string) => {
    if (el && el.getAttribute('aria-label') !== text) el.setAttribute('aria-label', text);
  };
  const update = () => {
    const input = root.querySelector<HTMLInputElement>('input[type="search"]');
    label(input, PICKER_TEXTS.search);
    const clear = root.querySelector('button.delete');
    label(clear, PICKER_TEXTS.clear);
    if (clear && clear.getAttribute('title') !== PICKER_TEXTS.clear)
      clear.setAttribute('title', PICKER_TEXTS.clear);
    label(root.querySelector('#nav'), PICKER_TEXTS.categories);
    const found = [...root.querySelectorAll('.category')].find(
      (c) => c.querySelector('.sticky')?.textContent === SEARCH_TITLE,
    );
    const text =
      input && input.value.trim() !== '' && found
        ? resultCount(found.querySelectorAll('button').length)
        : '';
    if (status.textContent !== text) status.textContent = text;
    status.classList.toggle('visually-hidden', text !== PICKER_TEXTS.none);
  };
  const observer = new MutationObserver(update);
  observer.observe(root, { childList: true, subtree: true });
  root.addEventListener('input', update);
  update();
  return () => {
    observer.disconnect();
    root.removeEventListener('input', update);
  };
}

import { useEffect } from 'react';
import { useStore } from 'zustand';
import { bridge } from '../../core/bridge/index.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { Tip } from '../../core/ui/Tip.tsx';
import { composerRequests } from '../seams.ts';
import { isSearchKey, SEARCH_TEXTS, searchKeyHint } from './rules.ts';
import { search, searchStore } from './store.ts';

const onMac = () => bridge.platform === 'macos';

/** A dialog that makes the page inert, or focus inside any dialog: the search key is theirs. */
function keyBelongsElsewhere(): boolean {
  if (uiStore.getState().settingsOpen) return true;
  if (document.querySelector('[aria-modal="true"], [role="alertdialog"][data-state="open"]'))
    return true;
  return document.activeElement?.closest('[role="dialog"], [role="alertdialog"]') != null;
}

/** The room header's "Zoeken in berichten"; while it is on screen the search key opens the search too. */
export function SearchButton() {
  const open = useStore(searchStore, (s) => s.open);
  const mac = onMac();

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isSearchKey(e, onMac()) || keyBelongsElsewhere()) return;
      e.preventDefault();
      uiStore.getState().showTab('chat');
      search.open();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const toggle = () => {
    uiStore.getState().showTab('chat');
    if (!searchStore.getState().open) {
      search.open();
      return;
    }
    search.close();
    const channelId = uiStore.getState().openChannelId;
    if (channelId !== null) setTimeout(() => composerRequests.focus.emit(channelId), 0);
  };

  return (
    <Tip text={`${SEARCH_TEXTS.panel} (${searchKeyHint(mac)})`}>
      <button
        type="button"
        className={open ? 'icon-btn icon-btn-active' : 'icon-btn'}
        aria-label={SEARCH_TEXTS.panel}
        aria-keyshortcuts={mac ? 'Meta+F' : 'Control+F'}
        aria-pressed={open}
        onClick={toggle}
      >
        <SearchIcon />
      </button>
    </Tip>
  );
}

const SearchIcon = () => (
  <svg width={16} height={16} viewBox="0 0 24 24" aria-hidden="true">
    <path
      d="M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3Zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10Z"
      fill="currentColor"
    />
  </svg>
);

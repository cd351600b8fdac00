import { useStore } from 'zustand';
import { PasteBox } from './PasteBox.tsx';
import { AddToListDialog, ListsTab, MixedDialog } from './Playlists.tsx';
import { libraryStore, type LibraryTab } from './state.ts';
import './library.css';

// The library side panel: the paste box, then the tabs.

const TABS: ReadonlyArray<{ value: LibraryTab; label: string }> = [
  { value: 'reeten', label: 'Reeten' },
  { value: 'dumpert', label: 'Dumpert' },
  { value: 'youtube', label: 'YouTube' },
  { value: 'muziek', label: 'Muziek' },
  { value: 'lijsten', label: 'Lijsten' },
  { value: 'geschiedenis', label: 'Geschiedenis' },
];

export function LibraryPanel({ channelId }: { channelId: string | null }) {
  const tab = useStore(libraryStore, (s) => s.tab);
  return (
    <div className="lib-panel">
      <PasteBox channelId={channelId} />
      <div className="lib-tabs" role="tablist" aria-label="Bibliotheek">
        {TABS.map((t) => (
          <button
            key={t.value}
            type="button"
            role="tab"
            id={`lib-tab-${t.value}`}
            aria-selected={tab === t.value}
            aria-controls="lib-tab-body"
            className="lib-tab"
            onClick={() => libraryStore.setState({ tab: t.value })}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div
        className="lib-tab-body"
        id="lib-tab-body"
        role="tabpanel"
        aria-labelledby={`lib-tab-${tab}`}
      >
        {tab === 'lijsten' ? (
          <ListsTab channelId={channelId} />
        ) : tab === 'muziek' ? (
          <SoundCloudCard />
        ) : (
          <p className="lib-note">
            Bladeren door {TABS.find((t) => t.value === tab)!.label} kan hier nog niet. Plak een
            link in het vak bovenaan.
          </p>
        )}
      </div>
      <AddToListDialog />
      <MixedDialog />
    </div>
  );
}

function SoundCloudCard() {
  return (
    <div className="lib-card">
      <div className="lib-card-head">
        <strong>SoundCloud</strong>
        <span className="lib-badge">Link plakken</span>
      </div>
      <p className="lib-note">Plak een link naar een nummer in het vak bovenaan.</p>
      <p className="lib-note">
        Zoeken kan niet: SoundCloud geeft dat alleen aan betalende artiesten. Nummers van grote
        labels spelen hier maar dertig seconden, zoals overal buiten SoundCloud zelf.
      </p>
    </div>
  );
}

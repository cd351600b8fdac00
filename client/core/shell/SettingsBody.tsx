import type { ReactNode } from 'react';
import { useStore } from 'zustand';
import { AccountSection, HerdSection } from '../account/index.ts';
import { modules } from '../modules/registry.tsx';
import { bannerShown, connectionStore } from '../stores/connection.ts';
import { updateNoticeStore } from '../stores/updates.ts';
import { settingsSectionStore, type SettingsSection } from '../stores/ui.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { AlertIcon } from '../ui/icons.tsx';
import { useMayManageInvites } from './BrandMenu.tsx';
import { SectionHead } from './SectionHead.tsx';

const SECTIONS: ReadonlyArray<{ key: SettingsSection; label: string }> = [
  { key: 'account', label: 'Account' },
  { key: 'audio', label: 'Audio' },
  { key: 'connections', label: 'Koppelingen' },
  { key: 'notifications', label: 'Meldingen' },
  { key: 'app', label: 'App' },
];
const HERD = { key: 'herd', label: 'Groepsbeheer' } as const;

/** The section shown: `herd` only for those who may manage invites, else `account`. */
export function effectiveSection(requested: SettingsSection, mayManageInvites: boolean): SettingsSection {
  return requested === 'herd' && !mayManageInvites ? 'account' : requested;
}

function SectionContent({ section }: { section: SettingsSection }): ReactNode {
  const { VoiceSettings } = modules.voice;
  const { ConnectionsSettings } = modules.library;
  const { Settings } = modules.settings;
  switch (section) {
    case 'account':
      return <AccountSection />;
    case 'herd':
      return <HerdSection />;
    case 'audio':
      return (
        <>
          <SectionHead title="Audio" text="Je microfoon, wat je hoort, en hoe je klinkt." />
          <VoiceSettings />
        </>
      );
    case 'connections':
      return (
        <>
          <SectionHead title="Koppelingen" text="Diensten van jezelf die Jabberden mag gebruiken." />
          <ConnectionsSettings />
        </>
      );
    case 'notifications':
    case 'app':
      return <Settings section={section} />;
  }
}

function NavItem({ item, current, dot }: { item: { key: SettingsSection; label: string }; current: boolean; dot?: boolean }) {
  return (
    <li>
      <button
        type="button"
        className="settings-nav-item"
        aria-current={current ? 'page' : undefined}
        onClick={() => settingsSectionStore.setState({ section: item.key })}
      >
        {item.label}
        {dot && <span className="dot" role="img" aria-label="Nieuwe versie" />}
      </button>
    </li>
  );
}

export function SettingsBody() {
  const requested = useStore(settingsSectionStore, (s) => s.section);
  const mayManage = useMayManageInvites();
  const offline = useStore(connectionStore, bannerShown);
  const newVersion = useStore(updateNoticeStore, (s) => s.newVersion);
  const section = effectiveSection(requested, mayManage);
  const label = [...SECTIONS, HERD].find((s) => s.key === section)?.label ?? 'Account';

  return (
    <div className="settings">
      <nav className="settings-nav" aria-label="Onderdelen">
        <ul>
          {SECTIONS.map((item) => (
            <NavItem key={item.key} item={item} current={item.key === section} dot={item.key === 'app' && newVersion} />
          ))}
        </ul>
        {mayManage && (
          <>
            <h3 className="settings-nav-heading">Beheer</h3>
            <ul>
              <NavItem item={HERD} current={section === 'herd'} />
            </ul>
          </>
        )}
      </nav>
      <div className="settings-main">
        {offline && (
          <p className="warning-strip" role="status">
            <AlertIcon size={16} /> Geen verbinding met de server. Wat je hier verandert, lukt pas als die terug is.
          </p>
        )}
        <div className="settings-section">
          <CrashBoundary name={label} resetKey={section}>
            <SectionContent section={section} />
          </CrashBoundary>
        </div>
      </div>
    </div>
  );
}

import type { ReactNode } from 'react';
import { useStore } from 'zustand';
import { modules } from '../modules/registry.tsx';
import { bannerShown, connectionStore } from '../stores/connection.ts';
import { updateNoticeStore } from '../stores/updates.ts';
import { settingsSectionStore, type SettingsSection } from '../stores/ui.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { FOCUS_HOME } from '../ui/focus.ts';
import { AlertIcon } from '../ui/icons.tsx';
import { useMayManageInvites } from './BrandMenu.tsx';
import { SectionHead } from './SectionHead.tsx';

// Every section opens with its heading and one line, in the same block.
const SECTIONS: ReadonlyArray<{ key: SettingsSection; label: string; text: string }> = [
  { key: 'account', label: 'Account', text: 'Hoe de groep je ziet, en waar je bent ingelogd.' },
  { key: 'audio', label: 'Audio', text: 'Je microfoon, wat je hoort, en hoe je klinkt.' },
  { key: 'connections', label: 'Koppelingen', text: 'Diensten van jezelf die Jabberden mag gebruiken.' },
  { key: 'notifications', label: 'Meldingen', text: 'Wat Jabberden je laat weten als je even niet kijkt.' },
  { key: 'app', label: 'App', text: 'Jabberden op deze computer.' },
];
const HERD = {
  key: 'herd',
  label: 'Groepsbeheer',
  text: 'Wie erbij hoort, wie wat mag, en wie er nog bij mag.',
} as const;

/** The section shown: `herd` only for those who may manage invites, else `account`. */
export function effectiveSection(requested: SettingsSection, mayManageInvites: boolean): SettingsSection {
  return requested === 'herd' && !mayManageInvites ? 'account' : requested;
}

function SectionContent({ section }: { section: SettingsSection }): ReactNode {
  const { VoiceSettings } = modules.voice;
  const { ConnectionsSettings } = modules.library;
  const { Settings } = modules.settings;
  const { AccountSection, HerdSection } = modules.account;
  switch (section) {
    case 'account':
      return <AccountSection />;
    case 'herd':
      return <HerdSection />;
    case 'audio':
      return <VoiceSettings />;
    case 'connections':
      return <ConnectionsSettings />;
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
  const shown = [...SECTIONS, HERD].find((s) => s.key === section) ?? SECTIONS[0]!;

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
        <div className="settings-section" {...FOCUS_HOME}>
          <SectionHead title={shown.label} text={shown.text} />
          <CrashBoundary name={shown.label} resetKey={section}>
            <SectionContent section={section} />
          </CrashBoundary>
        </div>
      </div>
    </div>
  );
}

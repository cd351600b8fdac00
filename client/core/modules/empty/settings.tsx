import { LayoutChoice } from '../../room/LayoutChoice.tsx';
import type { SettingsScreenSection } from '../registry.tsx';
import { Pending } from './Pending.tsx';

const TEXT: Record<SettingsScreenSection, [string, string]> = {
  notifications: ['Meldingen', 'Hier kies je of Jabberden je waarschuwt als iemand je noemt.'],
  app: ['App', 'Hier vind je de versie, updates en hoe Jabberden start.'],
};

export function Settings({ section }: { section: SettingsScreenSection }) {
  const [title, text] = TEXT[section];
  if (section === 'app') {
    // The layout choice is the room's own; the rest of this section comes with the settings module.
    return (
      <div className="settings-app">
        <LayoutChoice />
        <Pending title={title}>{text}</Pending>
      </div>
    );
  }
  return <Pending title={title}>{text}</Pending>;
}

export function UpdateControls() {
  return null;
}

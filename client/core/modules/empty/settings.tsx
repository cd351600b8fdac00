import { modules, type SettingsScreenSection } from '../registry.tsx';
import { Pending } from './Pending.tsx';

const TEXT: Record<SettingsScreenSection, string> = {
  notifications: 'Hier kies je of Jabberden je waarschuwt als iemand je noemt.',
  app: 'Hier vind je de versie, updates en hoe Jabberden start.',
};

export function Settings({ section }: { section: SettingsScreenSection }) {
  if (section === 'app') {
    // The layout choice is the room's own; the rest of this section comes with the settings module.
    const { LayoutChoice } = modules.room;
    return (
      <div className="settings-app">
        <LayoutChoice />
        <Pending>{TEXT.app}</Pending>
      </div>
    );
  }
  // Mention notifications are the chat's: it decides when somebody names the member.
  const { MentionSettings: Mentions } = modules.chat;
  return <Mentions />;
}

export function MentionSettings() {
  return <Pending>{TEXT.notifications}</Pending>;
}

export function UpdateControls() {
  return null;
}

import { useStore } from 'zustand';
import { bridge } from '../bridge/index.ts';
import { modules } from '../modules/registry.tsx';
import { meOf, useSession } from '../session/index.ts';
import { channelsStore } from '../stores/channels.ts';
import { openSettingsOn, uiStore } from '../stores/ui.ts';
import { Avatar } from '../ui/Avatar.tsx';
import { HashIcon, LibraryIcon, SettingsIcon, UsersIcon } from '../ui/icons.tsx';
import { Tip } from '../ui/Tip.tsx';
import { BrandMenu } from './BrandMenu.tsx';

function OpenChannelTitle() {
  const open = useStore(uiStore, (s) => s.openChannelId);
  const channel = useStore(channelsStore, (s) => (open ? s.channels[open] : undefined));
  if (!channel) return <div className="header-title" />;
  return (
    <div className="header-title">
      <span className="header-channel">
        <HashIcon size={16} /> {channel.name}
      </span>
      {channel.topic && <span className="header-topic">{channel.topic}</span>}
    </div>
  );
}

export function Header() {
  const layout = useStore(uiStore, (s) => s.roomLayout);
  const openChannelId = useStore(uiStore, (s) => s.openChannelId);
  const sidePanel = useStore(uiStore, (s) => s.sidePanel);
  const me = useSession(meOf);
  const { ChatToggle } = modules.room;
  const macHost = bridge.isHost && bridge.platform === 'macos';
  return (
    <header className={macHost ? 'header header-mac-host' : 'header'} data-drag-region>
      <BrandMenu />
      {layout === 'classic' ? <OpenChannelTitle /> : <modules.chat.ChannelList horizontal />}
      <div className="header-tools">
        {openChannelId && (
          <>
            {layout === 'cinema' && <ChatToggle channelId={openChannelId} />}
            <button
              type="button"
              className="tool-btn"
              data-toggle="library"
              aria-pressed={sidePanel === 'library'}
              onClick={() => uiStore.getState().toggleSidePanel('library')}
            >
              <LibraryIcon size={16} /> <span className="tool-label">Bibliotheek</span>
            </button>
            <button
              type="button"
              className="tool-btn"
              data-toggle="members"
              aria-pressed={sidePanel === 'members'}
              onClick={() => uiStore.getState().toggleSidePanel('members')}
            >
              <UsersIcon size={16} /> <span className="tool-label">Leden</span>
            </button>
          </>
        )}
        <button
          type="button"
          className="icon-btn"
          aria-label="Instellingen"
          onClick={() => uiStore.getState().openSettings()}
        >
          <SettingsIcon size={18} />
        </button>
        {me ? (
          <Tip text={`${me.displayName} · @${me.username}`}>
            <button
              type="button"
              className="avatar-btn"
              aria-label="Account"
              onClick={() => openSettingsOn('account')}
            >
              <Avatar name={me.displayName} url={me.avatarUrl} />
            </button>
          </Tip>
        ) : (
          <span className="avatar avatar-unknown" aria-hidden="true" />
        )}
      </div>
    </header>
  );
}

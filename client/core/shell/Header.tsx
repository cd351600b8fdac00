import { useStore } from 'zustand';
import { bridge } from '../bridge/index.ts';
import { channelPath } from '../routing/location.ts';
import { meOf, useSession } from '../session/index.ts';
import { channelsStore, orderedChannels } from '../stores/channels.ts';
import { chatVisible, openSettingsOn, uiStore } from '../stores/ui.ts';
import { ChatIcon, HashIcon, LibraryIcon, SettingsIcon, UsersIcon } from '../ui/icons.tsx';
import { Tip } from '../ui/Tip.tsx';
import { Avatar } from './Avatar.tsx';
import { BrandMenu } from './BrandMenu.tsx';

export function unreadBadge(count: number): { text: string; label: string } {
  return {
    text: count > 99 ? '99+' : String(count),
    label: count === 1 ? '1 ongelezen bericht' : `${count} ongelezen berichten`,
  };
}

/** The horizontal channel strip (current and cinema layouts). */
function ChannelStrip() {
  const channels = useStore(channelsStore, (s) => s.channels);
  const open = useStore(uiStore, (s) => s.openChannelId);
  const list = orderedChannels(channels);
  if (list.length === 0) return <div className="strip strip-empty" aria-hidden="true" />;
  return (
    <nav className="strip" aria-label="Kanalen">
      {list.map((c) => (
        <a
          key={c.id}
          href={`#${channelPath(c.id)}`}
          className="strip-item"
          aria-current={c.id === open ? 'page' : undefined}
        >
          <HashIcon size={14} /> {c.name}
        </a>
      ))}
    </nav>
  );
}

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

function CinemaChatToggle({ channelId }: { channelId: string }) {
  const ui = useStore(uiStore);
  const unread = useStore(channelsStore, (s) => s.readStates[channelId]?.unreadCount ?? 0);
  const visible = chatVisible(ui);
  const badge = unreadBadge(unread);
  return (
    <button
      type="button"
      className="tool-btn"
      data-toggle="chat"
      aria-pressed={visible}
      onClick={() => (visible ? ui.closeCinemaChat() : ui.showTab('chat'))}
    >
      <ChatIcon size={16} /> Chat
      {!visible && unread > 0 && (
        <span className="badge" aria-label={badge.label}>
          {badge.text}
        </span>
      )}
    </button>
  );
}

export function Header() {
  const layout = useStore(uiStore, (s) => s.roomLayout);
  const openChannelId = useStore(uiStore, (s) => s.openChannelId);
  const sidePanel = useStore(uiStore, (s) => s.sidePanel);
  const me = useSession(meOf);
  const macHost = bridge.isHost && bridge.platform === 'macos';
  return (
    <header className={macHost ? 'header header-mac-host' : 'header'} data-drag-region>
      <BrandMenu />
      {layout === 'classic' ? <OpenChannelTitle /> : <ChannelStrip />}
      <div className="header-tools">
        {openChannelId && (
          <>
            {layout === 'cinema' && <CinemaChatToggle channelId={openChannelId} />}
            <button
              type="button"
              className="tool-btn"
              data-toggle="library"
              aria-pressed={sidePanel === 'library'}
              onClick={() => uiStore.getState().toggleSidePanel('library')}
            >
              <LibraryIcon size={16} /> Bibliotheek
            </button>
            <button
              type="button"
              className="tool-btn"
              data-toggle="members"
              aria-pressed={sidePanel === 'members'}
              onClick={() => uiStore.getState().toggleSidePanel('members')}
            >
              <UsersIcon size={16} /> Leden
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

import { useStore } from 'zustand';
import type { ChannelProps } from '../modules/registry.tsx';
import { channelsStore } from '../stores/channels.ts';
import { uiStore } from '../stores/ui.ts';
import { ChatIcon } from '../ui/icons.tsx';
import { UnreadBadge } from '../ui/UnreadBadge.tsx';
import { chatVisible } from './rules.ts';

/**
 * The header's "Chat" toggle in `cinema`: pressed while the chat is visible; pressing it
 * closes the chat, or opens it. While the chat is hidden it shows the unread count.
 */
export function ChatToggle({ channelId }: ChannelProps) {
  const ui = useStore(uiStore);
  const unread = useStore(channelsStore, (s) => s.readStates[channelId]?.unreadCount ?? 0);
  const visible = chatVisible(ui);
  return (
    <button
      type="button"
      className="tool-btn"
      data-toggle="chat"
      aria-pressed={visible}
      onClick={() => (visible ? ui.closeCinemaChat() : ui.showTab('chat'))}
    >
      <ChatIcon size={16} /> <span className="tool-label">Chat</span>
      {!visible && unread > 0 && <UnreadBadge count={unread} />}
    </button>
  );
}

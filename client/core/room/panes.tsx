import { useRef } from 'react';
import { useStore } from 'zustand';
import { modules } from '../modules/registry.tsx';
import { channelsStore } from '../stores/channels.ts';
import { uiStore, type RoomLayout } from '../stores/ui.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { Tip } from '../ui/Tip.tsx';
import { ChatIcon, CloseIcon, StageIcon } from '../ui/icons.tsx';
import { UnreadBadge } from '../ui/UnreadBadge.tsx';
import { MembersPanel } from './MembersPanel.tsx';
import { useElementSize } from './ResizeHandle.tsx';
import { NARROW_PANE } from './rules.ts';

/** Moves the focus to a header toggle (`data-toggle` names it) once the pane that held the focus is gone. */
function focusLater(selector: string): void {
  requestAnimationFrame(() => document.querySelector<HTMLElement>(selector)?.focus());
}

/** The close button of a pane header; the focus goes to `focusTo` once the pane is gone. */
function PaneCloseButton({
  label,
  onClose,
  focusTo,
}: {
  label: string;
  onClose: () => void;
  focusTo: string;
}) {
  return (
    <button
      type="button"
      className="icon-btn"
      aria-label={label}
      onClick={() => {
        onClose();
        focusLater(focusTo);
      }}
    >
      <CloseIcon size={16} />
    </button>
  );
}

/** The chat of the open channel with its header; in `cinema` it can be closed. */
export function ChatPane({ channelId, layout }: { channelId: string; layout: RoomLayout }) {
  const name = useStore(channelsStore, (s) => s.channels[channelId]?.name ?? '');
  const ref = useRef<HTMLDivElement>(null);
  // The pane's own width, its border included, decides.
  const { width } = useElementSize(ref, '.room-panel');
  const narrow = width > 0 && width <= NARROW_PANE;
  const { SearchButton, ChannelChat } = modules.chat;
  return (
    <div className={narrow ? 'chat-pane chat-pane-narrow' : 'chat-pane'} ref={ref}>
      <header className="pane-header">
        <div className="pane-title chat-pane-title">
          <ChatIcon size={16} className="pane-icon" />
          <span className="pane-title-text">Chat</span>
          <Tip text={`#${name}`}>
            <span className="pane-channel" tabIndex={-1}>
              <span className="pane-hash">#</span>
              {name}
            </span>
          </Tip>
        </div>
        <div className="pane-tools">
          <CrashBoundary name="Zoeken in berichten" size="inline">
            <SearchButton />
          </CrashBoundary>
          {layout === 'cinema' && (
            <PaneCloseButton
              label="Chat sluiten"
              onClose={() => uiStore.getState().closeCinemaChat()}
              focusTo='[data-toggle="chat"]'
            />
          )}
        </div>
      </header>
      <div className="pane-body">
        <CrashBoundary name="Chat" resetKey={channelId}>
          <ChannelChat channelId={channelId} />
        </CrashBoundary>
      </div>
    </div>
  );
}

/** A library or members panel: a header with its title and a close button, then its content. */
export function SidePanelFrame({
  panel,
  title,
  channelId,
}: {
  panel: 'members' | 'library';
  title: string;
  channelId: string;
}) {
  const { Panel } = modules.library;
  return (
    <div className="side-panel">
      <header className="pane-header">
        <h2 className="pane-title">
          <span className="pane-title-text">{title}</span>
        </h2>
        <div className="pane-tools">
          <PaneCloseButton
            label={`${title} sluiten`}
            onClose={() => uiStore.getState().closeSidePanel()}
            focusTo={`[data-toggle="${panel}"]`}
          />
        </div>
      </header>
      <div className="pane-body pane-scroll">
        <CrashBoundary name={title} resetKey={panel}>
          {panel === 'library' ? <Panel channelId={channelId} /> : <MembersPanel />}
        </CrashBoundary>
      </div>
    </div>
  );
}

/** The queue or comments of the watched stage, with a way back to the chat. */
export function StageDetails({
  openChannelId,
  watchedChannelId,
  tab,
  layout,
}: {
  openChannelId: string;
  watchedChannelId: string;
  tab: string;
  layout: RoomLayout;
}) {
  const watchedName = useStore(channelsStore, (s) => s.channels[watchedChannelId]?.name ?? '');
  const openName = useStore(channelsStore, (s) => s.channels[openChannelId]?.name ?? '');
  const unread = useStore(channelsStore, (s) => s.readStates[openChannelId]?.unreadCount ?? 0);
  const { Details } = modules.stage;
  return (
    <div className="stage-details">
      <header className="pane-header">
        <h2 className="pane-title">
          <StageIcon size={16} className="pane-icon" />
          <span className="pane-title-text">Podium</span>
          <span className="pane-channel">
            <span className="pane-hash">#</span>
            {watchedName}
          </span>
        </h2>
        <div className="pane-tools">
          {layout === 'current' ? (
            <button
              type="button"
              className="tool-btn"
              onClick={() => uiStore.getState().showTab('chat')}
            >
              <span className="visually-hidden">Terug naar </span>
              <ChatIcon size={15} /> Chat
              {watchedChannelId !== openChannelId && (
                <>
                  {' '}
                  <span className="pane-channel">#{openName}</span>
                </>
              )}
              {unread > 0 && (
                <>
                  {' '}
                  <UnreadBadge count={unread} />
                </>
              )}
            </button>
          ) : (
            <PaneCloseButton
              label="Podiumdetails sluiten"
              onClose={() => uiStore.getState().backToChat()}
              // The stage area's tab buttons carry `data-room-tab`.
              focusTo={`[data-room-tab="${tab}"]`}
            />
          )}
        </div>
      </header>
      <div className="pane-body">
        <CrashBoundary name="Podium" resetKey={`${tab}:${watchedChannelId}`}>
          <Details channelId={watchedChannelId} tab={tab} />
        </CrashBoundary>
      </div>
    </div>
  );
}

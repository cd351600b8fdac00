import { useEffect } from 'react';
import { useStore } from 'zustand';
import { modules, type EmptyStateText } from '../modules/registry.tsx';
import { channelPath, navigate } from '../routing/location.ts';
import { useRoute } from '../routing/useLocation.ts';
import { channelsStore } from '../stores/channels.ts';
import { connectionStore } from '../stores/connection.ts';
import { openNewChannelDialog } from '../stores/dialogs.ts';
import { uiStore } from '../stores/ui.ts';
import { Placeholder } from '../ui/Placeholder.tsx';

const ROUTES = [{ path: '/c/:id' }, { path: '/' }] as const;

function EmptyState({ title, text, action, onAction }: EmptyStateText & { onAction: () => void }) {
  return (
    <div className="empty-state">
      <h2 className="empty-title">{title}</h2>
      <p className="empty-text">{text}</p>
      <button type="button" className="btn btn-primary" onClick={onAction}>
        {action}
      </button>
    </div>
  );
}

/** Home: on to the last open channel, or the first one; an empty state when there is none. */
export function Home() {
  const channels = useStore(channelsStore, (s) => s.channels);
  const synced = useStore(connectionStore, (s) => s.synced);
  const last = useStore(uiStore, (s) => s.lastChannelId);
  const view = modules.chat.rootView(channels, last, synced);
  const target = view.kind === 'open' ? view.channelId : null;

  useEffect(() => {
    if (target) navigate(channelPath(target), { replace: true });
  }, [target]);

  if (view.kind === 'open') return null;
  if (view.kind === 'loading') return <Placeholder label="Kanalen laden" bars={4} style={{ margin: 24 }} />;
  return <EmptyState {...modules.chat.noChannels} onAction={openNewChannelDialog} />;
}

/** The room of one channel, laid out by the room layout. */
function ChannelRoom({ channelId }: { channelId: string }) {
  const channels = useStore(channelsStore, (s) => s.channels);
  const synced = useStore(connectionStore, (s) => s.synced);

  useEffect(() => {
    uiStore.getState().enterRoom(channelId);
    return () => uiStore.getState().enterRoom(null);
  }, [channelId]);

  const view = modules.chat.channelRouteView(channels, channelId, synced);
  if (view.kind === 'loading') return <Placeholder label="Kanaal laden" bars={5} style={{ margin: 24 }} />;
  if (view.kind === 'missing')
    return <EmptyState {...modules.chat.missingChannel} onAction={() => navigate('/', { replace: true })} />;

  const { RoomBody } = modules.room;
  return <RoomBody channel={view.channel} />;
}

/** The signed-in locations; anything else goes back to `/`. */
export function RoomRoutes() {
  const match = useRoute(ROUTES);
  if (!match) return null;
  if (match.route.path === '/c/:id')
    return <ChannelRoom key={match.params.id} channelId={match.params.id ?? ''} />;
  return <Home />;
}

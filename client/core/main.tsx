import { createRoot } from 'react-dom/client';
import { installApi } from './api/index.ts';
import { bridge } from './bridge/index.ts';
import { installDragRegions } from './bridge/dragRegion.ts';
import { installGateway } from './gateway/index.ts';
import { CLIENT_VERSION } from './config.ts';
import { queryClient } from './query.ts';
import { adoptServiceLink } from './routing/location.ts';
import { api, gateway } from './seams.ts';
import { sessionStore } from './session/index.ts';
import { configureApiFor, linkGateway } from './session/wiring.ts';
import { connectionStore } from './stores/connection.ts';
import { coreStores } from './stores/registry.ts';
import { isReadingChannel } from './stores/ui.ts';
import { Root } from './shell/Root.tsx';

// Start-up, in order. Features plug their API client, gateway client and
// modules in (plugApi, plugGateway, plugModule) before this module runs.

// 1. Mode and platform are fixed by the bridge; inside the host, deep links
//    and shortcut events are subscribed now.
if (bridge.isHost) void bridge.startDeepLinks();
else adoptServiceLink((link) => bridge.deepLinks.deliver(link));
installDragRegions(bridge);

// 2. The API client follows the session.
installApi();
configureApiFor(api(), sessionStore);

// 3. Gateway snapshots, events and status reach the session and the stores.
installGateway();
linkGateway(gateway(), {
  session: sessionStore,
  clientVersion: CLIENT_VERSION,
  stores: coreStores,
  setStatus: (status) => connectionStore.setState({ status }),
  isReading: (channelId) => isReadingChannel(channelId),
  invalidateQueries: () => void queryClient.invalidateQueries(),
});
window.addEventListener('online', () => gateway().retryNow());

// 4. and 5. Render into #root.
const container = document.getElementById('root');
if (!container) throw new Error('index.html has no #root');
createRoot(container).render(<Root />);

// 6. Restore the session.
void sessionStore.getState().restore();

import type { Root as ReactRoot } from 'react-dom/client';
import { installChat } from '../chat/module/index.tsx';
import { installLibrary } from '../library/install.ts';
import { installSoundboards } from '../soundboards/install.ts';
import { installStage } from '../stage/install.ts';
import { installVoice } from '../voice/install.ts';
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
import { Root } from './root/Root.tsx';

// Start-up, once the splash is up (main.tsx); the order is the one client/README.md lists.
export function start(root: ReactRoot): void {
  // The bridge has fixed the mode and the platform; inside the host, deep links and
  // shortcut events are subscribed now, in a browser the service's own links are taken.
  if (bridge.isHost) void bridge.startDeepLinks();
  else adoptServiceLink((link) => bridge.deepLinks.deliver(link));
  installDragRegions(bridge);

  // The API client follows the session.
  installApi();
  configureApiFor(api(), sessionStore);

  // The feature modules enter the registry and add their stores before the gateway is linked.
  installChat();
  installVoice();
  installSoundboards();
  installStage();
  installLibrary();

  // Gateway snapshots, events and status reach the session and the stores.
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

  root.render(<Root />);

  // Restored last, so that the splash is up while the secret store answers.
  void sessionStore.getState().restore();
}

import { NewChannelDialog } from '../channels/ChannelDialog.tsx';
import { ChannelList } from '../channels/ChannelList.tsx';
import { lazyScreen } from '../../core/modules/lazyScreen.tsx';
import { modules, plugModule, type ChannelProps } from '../../core/modules/registry.tsx';
import { Placeholder } from '../../core/ui/Placeholder.tsx';
import { installComposer } from '../composer/install.ts';
import { installHistory } from '../history/index.ts';
import { installMentionNotifications } from '../notifications/install.ts';
import { SearchBackground, SearchButton } from '../search/index.ts';
import {
  channelRouteView,
  installTyping,
  MISSING_CHANNEL,
  NO_CHANNELS,
  rootView,
} from '../channels/index.ts';

let installed = false;

/** Links the chat stores to the gateway and puts the chat module into the registry; once only. */
export function installChat(): void {
  if (installed) return;
  installed = true;
  // In this order: a ready refreshes the history before the composer sends again what failed offline.
  installHistory();
  installTyping();
  installComposer();
  installMentionNotifications();
  plugChat();
}

// The timeline and the composer (with the list library) load as their own chunk,
// so the first screen does not wait for them.
const ChannelChat = lazyScreen<ChannelProps>(
  () => import('./ChannelChat.tsx').then((m) => ({ default: m.ChannelChat })),
  <Placeholder label="Berichten laden" bars={5} />,
);
const MentionSettings = lazyScreen<object>(
  () => import('../notifications/MentionSettings.tsx').then((m) => ({ default: m.MentionSettings })),
  <Placeholder label="Meldingen laden" bars={2} />,
);

/** The registry entry alone (tests plug it without the stores). */
let plugged = false;

export function plugChat(): void {
  // Once: a second plug would be a second entry for the same module.
  if (plugged) return;
  plugged = true;
  plugModule('chat', {
    ...modules.chat,
    Background: SearchBackground,
    SearchButton,
    ChannelChat,
    ChannelList,
    NewChannelDialog,
    MentionSettings,
    rootView,
    channelRouteView,
    noChannels: NO_CHANNELS,
    missingChannel: MISSING_CHANNEL,
  });
}

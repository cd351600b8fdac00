import { NewChannelDialog } from '../channels/ChannelDialog.tsx';
import { ChannelList } from '../channels/ChannelList.tsx';
import { modules, plugModule, type ChannelProps } from '../../core/modules/registry.tsx';
import { MarkReadWhileShown } from '../channels/MarkReadWhileShown.tsx';
import { installHistory } from '../history/index.ts';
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
  installHistory();
  installTyping();
  plugChat();
}

/** The registry entry alone (tests plug it without the stores). */
let plugged = false;

export function plugChat(): void {
  // Once: a second plug would wrap the chat view twice.
  if (plugged) return;
  plugged = true;
  const { ChannelChat: ChatView } = modules.chat;
  plugModule('chat', {
    ...modules.chat,
    ChannelChat: (props: ChannelProps) => (
      <>
        <MarkReadWhileShown channelId={props.channelId} />
        <ChatView {...props} />
      </>
    ),
    ChannelList,
    NewChannelDialog,
    rootView,
    channelRouteView,
    noChannels: NO_CHANNELS,
    missingChannel: MISSING_CHANNEL,
  });
}

import { useEffect } from 'react';
import { bridge } from '../core/bridge/index.ts';
import { gatewayClient } from '../core/gateway/index.ts';
import { lazyScreen } from '../core/modules/lazyScreen.tsx';
import { modules, type ChannelProps, type FeatureModules } from '../core/modules/registry.tsx';
import { Placeholder } from '../core/ui/Placeholder.tsx';
import { enterRoom, levelLoop, startVoice, voiceController } from './index.ts';
import { heldChannel } from './state.ts';

// The `voice` module's entry. The strip, the participant lists and the Audio
// settings load as their own chunk, so the first screen does not wait for them.

const RoomCard = lazyScreen<object>(() =>
  import('./ui/RoomCard.tsx').then((m) => ({ default: m.RoomCard })),
);
const ChannelParticipants = lazyScreen<ChannelProps>(() =>
  import('./ui/Participants.tsx').then((m) => ({ default: m.ChannelParticipants })),
);
const VoiceSettings = lazyScreen<object>(
  () => import('./ui/VoiceSettings.tsx').then((m) => ({ default: m.VoiceSettings })),
  <Placeholder label="Audio laden" bars={4} />,
);

type Tray = { connected: boolean; muted: boolean; deafened: boolean };

const sameTray = (a: Tray | null, b: Tray) =>
  a !== null && a.connected === b.connected && a.muted === b.muted && a.deafened === b.deafened;

/** Runs while the signed-in shell is shown. */
export function Background() {
  useEffect(() => {
    startVoice();
    let tray: Tray | null = null;
    const report = () => {
      const { connection, self } = voiceController.store.getState();
      const next = {
        connected: heldChannel(connection) !== null,
        muted: self.muted,
        deafened: self.deafened,
      };
      if (sameTray(tray, next)) return;
      tray = next;
      void bridge.updateTray(next); // logs its own failure
    };
    report();
    levelLoop.update();
    const offStore = voiceController.store.subscribe(() => {
      report();
      levelLoop.update();
    });
    const offLeave = bridge.onLeaveVoice(() => voiceController.leave());
    const offReady = gatewayClient.onReady(() => voiceController.serverReady());
    const offEvents = gatewayClient.onAny((event) => {
      if (event.type === 'channel.deleted') voiceController.channelGone(event.channelId);
    });
    return () => {
      offStore();
      offLeave();
      offReady();
      offEvents();
      levelLoop.stop();
      voiceController.stop();
      void bridge.updateTray({ connected: false, muted: false, deafened: false });
    };
  }, []);
  return null;
}

/** The module entry for `plugModule('voice', …)`. */
export function voiceModule(): FeatureModules['voice'] {
  return { ...modules.voice, Background, RoomCard, ChannelParticipants, VoiceSettings, enterRoom };
}

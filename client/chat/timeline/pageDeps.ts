import type { GatewayEvent } from '@jabberden/contract';
import { api } from '../../core/api/index.ts';
import { bridge } from '../../core/bridge/index.ts';
import { acceptStage, channelsStore, coreStores } from '../../core/stores/index.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { markRead } from '../channels/install.ts';
import { discardSend, retrySend } from '../composer/outbox.ts';
import { UploadChips } from '../composer/UploadChips.tsx';
import { history } from '../history/index.ts';
import type { TimelineDeps } from './deps.ts';

// The timeline on the page's own stores, API client, outbox and host.

const nobodyInParticular = { meId: null, isReading: () => false };

export const pageDeps: TimelineDeps = {
  history,
  readState: (channelId) => {
    const { readStates } = channelsStore.getState();
    return Object.hasOwn(readStates, channelId) ? readStates[channelId]! : null;
  },
  markRead,
  setReadingNewest: (channelId, yes) => uiStore.getState().setReadingNewest(channelId, yes),
  deleteMessage: (messageId) => api('messages.delete', { params: { id: messageId } }),
  applyDeleted(channelId, messageId) {
    const event: GatewayEvent = { type: 'message.deleted', channelId, messageId };
    for (const store of coreStores()) store.applyEvent?.(event, nobodyInParticular);
  },
  stageCommand: (channelId, command) =>
    api('stage.command', { params: { id: channelId }, body: command }),
  acceptStage: (stage) => void acceptStage(stage),
  retrySend,
  discardSend,
  UploadChips: UploadChips as TimelineDeps['UploadChips'],
  openWebAddress: (address) => bridge.openWebAddress(address),
  writeClipboard: async (text) => {
    if (!navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(text);
  },
};

import type { GatewayEvent, ReadState } from '@jabberden/contract';
import { api, failureText } from '../../core/api/index.ts';
import { gatewayClient } from '../../core/gateway/index.ts';
import { navigate } from '../../core/routing/location.ts';
import {
  applyChannelOrder,
  channelsStore,
  connectionStore,
  coreStores,
  mergeReadState,
  putChannel,
  registerCoreStore,
} from '../../core/stores/index.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import type { ChannelActionDeps } from './actions.ts';
import type { MoveDeps } from './move.ts';
import { createMarkRead } from './reading.ts';
import { createTypingMarks, createTypingSender } from './typing.ts';

// The channel operations on the page's own stores, API client and gateway.

const nobodyInParticular = { meId: null, isReading: () => false };

/** Applies a deletion the service confirmed as if its `channel.deleted` had come in. */
export function forgetChannel(channelId: string): void {
  const event: GatewayEvent = { type: 'channel.deleted', channelId };
  for (const store of coreStores()) store.applyEvent?.(event, nobodyInParticular);
}

const readStateOf = (channelId: string): ReadState | undefined => {
  const { readStates } = channelsStore.getState();
  return Object.hasOwn(readStates, channelId) ? readStates[channelId] : undefined;
};

export const channelActions: ChannelActionDeps = {
  create: (body) => api('channels.create', { body }),
  update: (channelId, body) => api('channels.update', { params: { id: channelId }, body }),
  remove: (channelId) => api('channels.delete', { params: { id: channelId } }),
  putChannel,
  forgetChannel,
  openChannelId: () => uiStore.getState().openChannelId,
  goHome: () => navigate('/', { replace: true }),
  toastSuccess: (title) => void toast.success({ title }),
  toastError: (failure) => void toast.error({ failure }),
  failureText,
};

export const channelMoves: MoveDeps = {
  channels: () => channelsStore.getState().channels,
  applyOrder: applyChannelOrder,
  putChannel,
  reorder: (ids) => api('channels.reorder', { body: { ids } }),
  onOrderNews(listener) {
    const offs = [
      gatewayClient.on('channels.reordered', listener),
      gatewayClient.onReady(listener),
    ];
    return () => offs.forEach((off) => off());
  },
  toastError: (failure) => void toast.error({ failure }),
};

export const markRead = createMarkRead({
  readState: readStateOf,
  send: (channelId, messageId) =>
    api('channels.read', { params: { id: channelId }, body: { messageId } }),
  merge: mergeReadState,
});

export const typingSender = createTypingSender({
  send: (channelId) => gatewayClient.sendTyping(channelId),
  ready: () => connectionStore.getState().status.state === 'ready',
  now: () => Date.now(),
});

export const typingMarks = createTypingMarks();

/** Links the typing marks to ready snapshots, events and sign-out; call once at start-up. */
export function installTyping(): void {
  registerCoreStore({
    name: 'chat.typing',
    applyReady: () => typingMarks.clear(),
    applyEvent: (event, context) => typingMarks.apply(event, context.meId),
    reset: () => {
      typingMarks.clear();
      typingSender.reset();
    },
  });
}

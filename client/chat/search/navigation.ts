import { createContext } from 'react';
import { channelPath, navigate } from '../../core/routing/location.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { history } from '../history/index.ts';

/** Where a chosen result leads; tests hand in their own. */
export interface SearchNavigation {
  showChat(): void;
  jump(channelId: string, messageId: string): void;
  go(channelId: string): void;
}

const pageNavigation: SearchNavigation = {
  showChat: () => uiStore.getState().showTab('chat'),
  jump: (channelId, messageId) => void history.requestJump(channelId, messageId),
  go: (channelId) => navigate(channelPath(channelId)),
};

export const SearchNavigationContext = createContext<SearchNavigation>(pageNavigation);

import type { Channel } from '@jabberden/contract';
import type { ComponentType } from 'react';
import type { UiFields } from '../stores/ui.ts';
import { Placeholder, PlaceholderBlock } from '../ui/Placeholder.tsx';
import { lazyScreen } from './lazyScreen.tsx';

// The shell reaches feature code only through this registry, so it runs with
// empty modules as well. A feature replaces its entry with `plugModule`: the
// feature modules before the client starts, the room and the account sections
// as the signed-in screens load (they are part of that chunk).

/** The feature modules; each has a `Background` that runs while the shell is shown. */
type ModuleKey = 'chat' | 'voice' | 'stage' | 'soundboard' | 'library' | 'settings';

export interface ChannelProps {
  channelId: string;
}

export type SettingsScreenSection = 'notifications' | 'app';

/** Where `/` leads: a channel to open, a placeholder, or the empty state. */
export type RootView = { kind: 'open'; channelId: string } | { kind: 'loading' } | { kind: 'empty' };

/** What `/c/{id}` shows: the room of a known channel, a placeholder, or the missing state. */
export type ChannelRouteView = { kind: 'room'; channel: Channel } | { kind: 'loading' } | { kind: 'missing' };

export interface EmptyStateText {
  title: string;
  text: string;
  action: string;
}

type ChannelMap = Readonly<Record<string, Channel>>;

export interface FeatureModules {
  chat: {
    Background: ComponentType;
    ChannelChat: ComponentType<ChannelProps>;
    SearchButton: ComponentType;
    /** The channel list: vertical in the classic sidebar, a strip in the header otherwise. */
    ChannelList: ComponentType<{ horizontal: boolean }>;
    /** The new-channel dialog, opened through the dialog store. */
    NewChannelDialog: ComponentType;
    /** The settings section "Meldingen": mention notifications on this computer. */
    MentionSettings: ComponentType;
    rootView(channels: ChannelMap, lastChannelId: string | null, synced: boolean): RootView;
    channelRouteView(channels: ChannelMap, channelId: string, synced: boolean): ChannelRouteView;
    noChannels: EmptyStateText;
    missingChannel: EmptyStateText;
  };
  voice: {
    Background: ComponentType;
    RoomCard: ComponentType;
    ChannelParticipants: ComponentType<ChannelProps>;
    VoiceSettings: ComponentType;
    enterRoom(channelId: string): void;
  };
  stage: {
    Background: ComponentType;
    /** `collapsed`: the layout folds the stage away. */
    Stage: ComponentType<ChannelProps & { collapsed: boolean }>;
    /** The queue or comments of the watched stage's channel; `tab` is the tab in force. */
    Details: ComponentType<ChannelProps & { tab: string }>;
    /** The channel whose stage the member watches (a hook), or null. */
    useWatchedChannel(): string | null;
  };
  soundboard: {
    Background: ComponentType;
    Section: ComponentType<{ channelId: string | null }>;
  };
  library: {
    Background: ComponentType;
    Panel: ComponentType<{ channelId: string | null }>;
    ConnectionsSettings: ComponentType;
    previewLink(url: string): Promise<unknown>;
  };
  settings: {
    Background: ComponentType;
    Settings: ComponentType<{ section: SettingsScreenSection }>;
    UpdateControls: ComponentType;
  };
  room: {
    /** The room of a known channel: the stage column and the side pane. */
    RoomBody: ComponentType<{ channel: Channel }>;
    /** The header's "Chat" toggle of the cinema layout. */
    ChatToggle: ComponentType<ChannelProps>;
    /** The classic sidebar's width handle, in a window this wide. */
    SidebarHandle: ComponentType<{ windowWidth: number }>;
    /** The classic sidebar's width as laid out in a window this wide. */
    sidebarWidth(stored: number, windowWidth: number): number;
    /** "Kamerindeling", the room layout preference, for the settings section "App". */
    LayoutChoice: ComponentType;
    /** Whether the chat is on screen in the current layout. */
    chatVisible(ui: Pick<UiFields, 'roomLayout' | 'sidePanel' | 'roomTab' | 'cinemaChatOpen' | 'cinema'>): boolean;
  };
  account: {
    AccountSection: ComponentType;
    HerdSection: ComponentType;
  };
}

export const MODULE_KEYS: readonly ModuleKey[] = ['chat', 'voice', 'stage', 'soundboard', 'library', 'settings'];

const Nothing = () => null;

const emptyModules: FeatureModules = {
  chat: {
    Background: Nothing,
    ChannelChat: lazyScreen(() => import('./empty/chat.tsx').then((m) => ({ default: m.ChannelChat }))),
    SearchButton: Nothing,
    ChannelList: Nothing,
    NewChannelDialog: Nothing,
    MentionSettings: lazyScreen(() => import('./empty/settings.tsx').then((m) => ({ default: m.MentionSettings }))),
    // Without the chat module no channel is ever opened: only the placeholders and empty states.
    rootView: (_channels, _last, synced) => ({ kind: synced ? 'empty' : 'loading' }),
    channelRouteView: (_channels, _id, synced) => ({ kind: synced ? 'missing' : 'loading' }),
    noChannels: { title: 'Nog geen kanalen', text: '', action: 'Kanaal maken' },
    missingChannel: { title: 'Geen kanaal', text: '', action: 'Terug' },
  },
  voice: {
    Background: Nothing,
    RoomCard: lazyScreen(() => import('./empty/voice.tsx').then((m) => ({ default: m.RoomCard }))),
    ChannelParticipants: Nothing,
    VoiceSettings: lazyScreen(
      () => import('./empty/voice.tsx').then((m) => ({ default: m.VoiceSettings })),
      <Placeholder label="Audio laden" bars={4} />,
    ),
    enterRoom: () => {},
  },
  stage: {
    Background: Nothing,
    Stage: lazyScreen(
      () => import('./empty/stage.tsx').then((m) => ({ default: m.Stage })),
      <Placeholder label="Podium laden" bars={2} />,
    ),
    Details: lazyScreen(() => import('./empty/stage.tsx').then((m) => ({ default: m.Details })), <PlaceholderBlock />),
    useWatchedChannel: () => null,
  },
  soundboard: {
    Background: Nothing,
    Section: lazyScreen(
      () => import('./empty/soundboard.tsx').then((m) => ({ default: m.Section })),
      <Placeholder label="Soundboard laden" bars={2} />,
    ),
  },
  library: {
    Background: Nothing,
    Panel: lazyScreen(
      () => import('./empty/library.tsx').then((m) => ({ default: m.Panel })),
      <Placeholder label="Bibliotheek laden" bars={5} />,
    ),
    ConnectionsSettings: lazyScreen(
      () => import('./empty/library.tsx').then((m) => ({ default: m.ConnectionsSettings })),
      <Placeholder label="Koppelingen laden" bars={3} />,
    ),
    previewLink: () => Promise.resolve(null),
  },
  settings: {
    Background: Nothing,
    Settings: lazyScreen(() => import('./empty/settings.tsx').then((m) => ({ default: m.Settings }))),
    UpdateControls: lazyScreen(() => import('./empty/settings.tsx').then((m) => ({ default: m.UpdateControls }))),
  },
  room: {
    RoomBody: Nothing,
    ChatToggle: Nothing,
    SidebarHandle: Nothing,
    sidebarWidth: (stored) => stored,
    LayoutChoice: Nothing,
    chatVisible: () => true,
  },
  account: {
    AccountSection: Nothing,
    HerdSection: Nothing,
  },
};

const registry: FeatureModules = { ...emptyModules };

export function plugModule<K extends keyof FeatureModules>(key: K, module: FeatureModules[K]): void {
  registry[key] = module;
}

export const modules: Readonly<FeatureModules> = registry;

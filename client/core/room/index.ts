import type { FeatureModules } from '../modules/registry.tsx';
import { ChatToggle } from './ChatToggle.tsx';
import { LayoutChoice } from './LayoutChoice.tsx';
import { RoomBody } from './RoomBody.tsx';
import { chatVisible, sidebarWidthIn } from './rules.ts';
import { SidebarHandle } from './SidebarHandle.tsx';

// The room of a channel: its layout, resize handles and the members panel.

/** What the shell places of the room, through the module registry. */
export const roomModule: FeatureModules['room'] = {
  RoomBody,
  ChatToggle,
  SidebarHandle,
  sidebarWidth: sidebarWidthIn,
  LayoutChoice,
  chatVisible,
};

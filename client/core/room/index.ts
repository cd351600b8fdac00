// The room of a channel: its layout, resize handles and the members panel.
export { LayoutChoice } from './LayoutChoice.tsx';
export { MembersPanel } from './MembersPanel.tsx';
export { RoomBody } from './RoomBody.tsx';

// The timeline of a channel's chat.
export { Timeline } from './Timeline.tsx';
export type { TimelineDeps } from './deps.ts';

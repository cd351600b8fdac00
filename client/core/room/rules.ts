import type { StageState } from '@jabberden/contract';
import type { SidePanel, UiFields } from '../stores/ui.ts';

// The room's layout rules as plain functions of the UI store and the measured
// space, so the components only measure, read and draw. The UI store takes its
// bounds and defaults from here.

export type RoomUi = Pick<
  UiFields,
  | 'roomLayout'
  | 'classic'
  | 'cinema'
  | 'stageCollapsed'
  | 'soundboardCollapsed'
  | 'sidePanel'
  | 'roomTab'
  | 'cinemaChatOpen'
  | 'sidePanelWidth'
  | 'classicStageHeight'
  | 'soundsHeight'
>;

export interface Range {
  min: number;
  max: number;
}

/** The value within the range; a range whose maximum fell below its minimum is the minimum. */
const clampTo = (value: number, { min, max }: Range): number =>
  Math.min(Math.max(value, min), Math.max(min, max));

/** A size to store or to lay out: whole pixels within its range. */
export const fitTo = (px: number, range: Range): number => clampTo(Math.round(px), range);

// The fixed bounds of each size; `reserve` is what the rest of the window or column keeps.
const LIMITS = {
  sidebar: { min: 244, max: 400, reserve: 756 },
  sidePanel: { min: 320, max: 720, reserve: 412 },
  sounds: { min: 108, max: 480, reserve: 312 },
  stage: { min: 312, reserve: 248 },
} as const;

export const SIDEBAR_DEFAULT = 288;
export const SIDE_PANE_DEFAULT = 384;
export const STAGE_HEIGHT_DEFAULT = 376;
export const SOUNDS_HEIGHT_DEFAULT = 116;

// Each range is taken in the space a size is laid out in. Without that space it is the
// fixed bounds alone, which is how a size is stored.

/** The classic sidebar's width in a window this wide. */
export function sidebarRange(windowWidth = Infinity): Range {
  const { min, max, reserve } = LIMITS.sidebar;
  // A window too narrow for the reserve still lets the sidebar have its minimum.
  return { min, max: Math.max(min, Math.min(max, windowWidth - reserve)) };
}

/** The classic sidebar's width as laid out in a window this wide. */
export const sidebarWidthIn = (stored: number, windowWidth: number): number =>
  fitTo(stored, sidebarRange(windowWidth));

/** Side pane width in a room this wide: the stage column keeps 412. */
export function sidePaneRange(roomWidth = Infinity): Range {
  const { min, max, reserve } = LIMITS.sidePanel;
  return { min, max: Math.max(min, Math.min(max, roomWidth - reserve)) };
}

/** Stage height in `classic` in a stage column this high: the chat keeps 248. */
export function stageHeightRange(columnHeight = Infinity): Range {
  const { min, reserve } = LIMITS.stage;
  return { min, max: Math.max(min, columnHeight - reserve) };
}

/** Soundboard height in `current` and `cinema`: the stage keeps 312. */
export function soundsHeightRange(columnHeight = Infinity): Range {
  const { min, max, reserve } = LIMITS.sounds;
  return { min, max: Math.max(min, Math.min(max, columnHeight - reserve)) };
}

/** The height of the separator between the stage and what lies under it. */
export const SEPARATOR = 12;
/** Narrow panes put the channel name under the chat title. */
export const NARROW_PANE = 372;

/** The stage column beside a stretched side pane: 31% of the room, 320 to 440. */
export function narrowColumnWidth(roomWidth: number): number {
  return Math.round(clampTo(roomWidth * 0.31, { min: 320, max: 440 }));
}

/** Whether the chat is on screen in the current layout. */
export function chatVisible(
  ui: Pick<UiFields, 'roomLayout' | 'sidePanel' | 'roomTab' | 'cinemaChatOpen' | 'cinema'>,
): boolean {
  if (ui.roomLayout === 'classic') return true;
  if (ui.sidePanel !== null || ui.roomTab !== 'chat') return false;
  return ui.roomLayout !== 'cinema' || ui.cinemaChatOpen || ui.cinema.stageCollapsed;
}

function stageCollapsedIn(
  ui: Pick<RoomUi, 'roomLayout' | 'classic' | 'cinema' | 'stageCollapsed'>,
): boolean {
  return ui.roomLayout === 'current' ? ui.stageCollapsed : ui[ui.roomLayout].stageCollapsed;
}

function soundboardCollapsedIn(
  ui: Pick<RoomUi, 'roomLayout' | 'classic' | 'cinema' | 'soundboardCollapsed'>,
): boolean {
  return ui.roomLayout === 'current'
    ? ui.soundboardCollapsed
    : ui[ui.roomLayout].soundboardCollapsed;
}

/** A stage has content while something plays or waits in the queue. */
function stageHasContent(stage: StageState | null | undefined): boolean {
  return !!stage && (stage.current !== null || stage.queue.length > 0);
}

/** The stage-details tab that applies: only a stage with content has one, and comments only for Dumpert and YouTube. */
export function detailsTabInForce(roomTab: string, watched: StageState | null | undefined): string {
  if (!stageHasContent(watched)) return 'chat';
  if (roomTab === 'comments') {
    const source = watched?.current?.media.source;
    return source === 'dumpert' || source === 'youtube' ? roomTab : 'chat';
  }
  return roomTab;
}

type SidePaneContent =
  | { kind: 'panel'; panel: Exclude<SidePanel, null>; title: 'Bibliotheek' | 'Leden' }
  | { kind: 'details'; title: 'Podium' }
  | { kind: 'chat'; title: 'Chat' };

/** What the side pane shows, first match wins; null when it is absent. */
export function sidePaneContent(ui: RoomUi, tabInForce: string): SidePaneContent | null {
  if (ui.sidePanel !== null)
    return {
      kind: 'panel',
      panel: ui.sidePanel,
      title: ui.sidePanel === 'library' ? 'Bibliotheek' : 'Leden',
    };
  if (tabInForce !== 'chat') return { kind: 'details', title: 'Podium' };
  if (ui.roomLayout === 'classic' || !chatVisible(ui)) return null;
  return { kind: 'chat', title: 'Chat' };
}

interface RoomSpace {
  /** the room's inner width */
  width: number;
  /** the stage column's inner height */
  columnHeight: number;
}

/** How the room is drawn in the space it has. */
interface RoomPlan {
  layout: UiFields['roomLayout'];
  stageCollapsed: boolean;
  soundboardCollapsed: boolean;
  side: SidePaneContent | null;
  /** the side pane's width, or null when it stretches over the rest of the row */
  sideWidth: number | null;
  sideRange: Range;
  /** the stage column's fixed width, or null when it fills the row */
  columnWidth: number | null;
  /** `classic`: the stage's height, or null while collapsed */
  stageHeight: number | null;
  stageRange: Range;
  /** `current` and `cinema`: the soundboard's height, or null while it takes only its own height or the rest */
  soundsHeight: number | null;
  soundsRange: Range;
  /** which separator the stage column shows, if any */
  separator: 'stage' | 'sounds' | null;
  /** what sits under the stage */
  bottom: 'chat' | 'soundboard';
}

export function roomPlan(ui: RoomUi, tabInForce: string, space: RoomSpace): RoomPlan {
  const stageCollapsed = stageCollapsedIn(ui);
  const soundboardCollapsed = soundboardCollapsedIn(ui);
  const side = sidePaneContent(ui, tabInForce);
  const classic = ui.roomLayout === 'classic';
  const sideRange = sidePaneRange(space.width);
  const stageRange = stageHeightRange(space.columnHeight);
  const soundsRange = soundsHeightRange(space.columnHeight);
  // With the stage folded away and no side panel, the stage column narrows and the pane takes the rest.
  const stretched = !classic && stageCollapsed && ui.sidePanel === null && side !== null;
  return {
    layout: ui.roomLayout,
    stageCollapsed,
    soundboardCollapsed,
    side,
    sideWidth: side === null || stretched ? null : clampTo(ui.sidePanelWidth, sideRange),
    sideRange,
    columnWidth: stretched ? narrowColumnWidth(space.width) : null,
    stageHeight: classic && !stageCollapsed ? clampTo(ui.classicStageHeight, stageRange) : null,
    stageRange,
    soundsHeight:
      !classic && !soundboardCollapsed && !stageCollapsed
        ? clampTo(ui.soundsHeight, soundsRange)
        : null,
    soundsRange,
    separator: classic
      ? stageCollapsed
        ? null
        : 'stage'
      : soundboardCollapsed || stageCollapsed
        ? null
        : 'sounds',
    bottom: classic ? 'chat' : 'soundboard',
  };
}

export type HandleKind = 'sidebarWidth' | 'sidePane' | 'stageHeight' | 'soundsHeight';

interface HandleSpec {
  /** what the separator separates in the direction it moves */
  orientation: 'vertical' | 'horizontal';
  defaultValue: number;
  /** how the value follows the pointer: +1 grows with the pointer's coordinate, −1 shrinks */
  axis: 'x' | 'y';
  sign: 1 | -1;
  /** Which arrow key grows the value and which one shrinks it. */
  grow: string;
  shrink: string;
  /** Only the primary button starts a drag. */
  primaryOnly: boolean;
}

const STEP = 24;

export const HANDLES: Record<HandleKind, HandleSpec> = {
  // On the classic sidebar's right edge: dragging right widens.
  sidebarWidth: {
    orientation: 'vertical',
    defaultValue: SIDEBAR_DEFAULT,
    axis: 'x',
    sign: 1,
    grow: 'ArrowRight',
    shrink: 'ArrowLeft',
    primaryOnly: false,
  },
  // On the pane's left edge: dragging left widens.
  sidePane: {
    orientation: 'vertical',
    defaultValue: SIDE_PANE_DEFAULT,
    axis: 'x',
    sign: -1,
    grow: 'ArrowLeft',
    shrink: 'ArrowRight',
    primaryOnly: false,
  },
  stageHeight: {
    orientation: 'horizontal',
    defaultValue: STAGE_HEIGHT_DEFAULT,
    axis: 'y',
    sign: 1,
    grow: 'ArrowDown',
    shrink: 'ArrowUp',
    primaryOnly: true,
  },
  soundsHeight: {
    orientation: 'horizontal',
    defaultValue: SOUNDS_HEIGHT_DEFAULT,
    axis: 'y',
    sign: -1,
    grow: 'ArrowUp',
    shrink: 'ArrowDown',
    primaryOnly: true,
  },
};

/** The value a key gives, or null when the key does nothing here. */
export function keyedValue(
  kind: HandleKind,
  key: string,
  value: number,
  range: Range,
): number | null {
  const spec = HANDLES[kind];
  if (key === spec.grow) return clampTo(value + STEP, range);
  if (key === spec.shrink) return clampTo(value - STEP, range);
  if (key === 'Home') return range.min;
  if (key === 'End') return Math.max(range.min, range.max);
  return null;
}

/** The value after the pointer moved by (dx, dy) since the drag began at `start`. */
export function draggedValue(
  kind: HandleKind,
  start: number,
  dx: number,
  dy: number,
  range: Range,
): number {
  const spec = HANDLES[kind];
  return clampTo(Math.round(start + spec.sign * (spec.axis === 'x' ? dx : dy)), range);
}

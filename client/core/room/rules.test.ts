import type { QueueItem, StageState } from '@jabberden/contract';
import * as f from '@jabberden/contract/testing';
import { describe, expect, it } from 'vitest';
import { UI_DEFAULTS } from '../stores/ui.ts';
import {
  detailsTabInForce,
  draggedValue,
  keyedValue,
  narrowColumnWidth,
  roomPlan,
  sidePaneContent,
  sidePaneRange,
  soundsHeightRange,
  stageHeightRange,
  type RoomUi,
} from './rules.ts';

const ui = (over: Partial<RoomUi> = {}): RoomUi => ({ ...structuredClone(UI_DEFAULTS), ...over });

const item = (
  source: 'youtube' | 'dumpert' | 'soundcloud' | 'spotify' | 'hls' | 'file',
  id = 'q1',
): QueueItem =>
  ({
    id,
    media: {
      source,
      sourceId: 'x',
      kind: 'video',
      title: 'Iets',
      url: null,
      thumbnailUrl: null,
      durationMs: null,
    },
    addedBy: null,
    addedAt: 1,
    startMs: 0,
  }) as unknown as QueueItem;

const stage = (over: Partial<StageState> = {}): StageState => f.stage('c1', 1, over);

describe('size limits against the space', () => {
  it.each([
    // room width → side pane range
    [1000, { min: 320, max: 588 }],
    [1400, { min: 320, max: 720 }],
    [700, { min: 320, max: 320 }],
  ])('a side pane in a room %i wide goes from %o', (width, range) => {
    expect(sidePaneRange(width)).toEqual(range);
  });

  it('draws a stored width of 720 in a room 1000 wide 588 wide, and never under 320', () => {
    const plan = (width: number) =>
      roomPlan(ui({ sidePanel: 'members', sidePanelWidth: 720 }), 'chat', {
        width,
        columnHeight: 600,
      });
    expect(plan(1000).sideWidth).toBe(588);
    expect(plan(600).sideWidth).toBe(320);
  });

  it.each([
    // column height → stage (classic) and soundboard ranges
    [800, { min: 312, max: 552 }, { min: 108, max: 480 }],
    [600, { min: 312, max: 352 }, { min: 108, max: 288 }],
    [400, { min: 312, max: 312 }, { min: 108, max: 108 }],
  ])('a stage column %i high', (height, stageRange, soundsRange) => {
    expect(stageHeightRange(height)).toEqual(stageRange);
    expect(soundsHeightRange(height)).toEqual(soundsRange);
  });

  it.each([
    [800, 320],
    [1200, 372],
    [2000, 440],
  ])('narrows the stage column of a room %i wide to %i', (width, column) => {
    expect(narrowColumnWidth(width)).toBe(column);
  });
});

describe('handles', () => {
  const side = { min: 320, max: 588 };
  it.each([
    // kind, key, from, expected
    ['sidePane', 'ArrowLeft', 384, 408],
    ['sidePane', 'ArrowRight', 384, 360],
    ['sidePane', 'ArrowRight', 330, 320],
    ['sidePane', 'ArrowLeft', 580, 588],
    ['sidePane', 'Home', 500, 320],
    ['sidePane', 'End', 400, 588],
    ['stageHeight', 'ArrowDown', 376, 400],
    ['stageHeight', 'ArrowUp', 376, 352],
    ['soundsHeight', 'ArrowUp', 116, 140],
    ['soundsHeight', 'ArrowDown', 116, 108],
  ] as const)('%s: %s from %i gives %i', (kind, key, from, expected) => {
    const range =
      kind === 'sidePane'
        ? side
        : kind === 'stageHeight'
          ? { min: 312, max: 552 }
          : { min: 108, max: 480 };
    expect(keyedValue(kind, key, from, range)).toBe(expected);
  });

  it('leaves other keys to the page', () => {
    expect(keyedValue('sidePane', 'ArrowUp', 384, side)).toBeNull();
    expect(keyedValue('stageHeight', 'ArrowLeft', 376, { min: 312, max: 552 })).toBeNull();
    expect(keyedValue('soundsHeight', 'Enter', 116, { min: 108, max: 480 })).toBeNull();
  });

  it('follows the pointer in the direction of each handle and stops at the limits', () => {
    // Dragging left widens the side pane; down enlarges the stage; up enlarges the soundboard.
    expect(draggedValue('sidePane', 384, -50, 0, side)).toBe(434);
    expect(draggedValue('sidePane', 384, -1000, 0, side)).toBe(588);
    expect(draggedValue('sidePane', 384, 1000, 0, side)).toBe(320);
    expect(draggedValue('stageHeight', 376, 0, 30.4, { min: 312, max: 552 })).toBe(406);
    expect(draggedValue('stageHeight', 376, 80, -500, { min: 312, max: 552 })).toBe(312);
    expect(draggedValue('soundsHeight', 116, 0, -40, { min: 108, max: 480 })).toBe(156);
    expect(draggedValue('soundsHeight', 116, 0, 40, { min: 108, max: 480 })).toBe(108);
  });
});

describe('the stage details tab in force', () => {
  it.each([
    ['no stage', 'queue', undefined, 'chat'],
    ['an idle stage', 'queue', stage(), 'chat'],
    ['a queue only', 'queue', stage({ queue: [item('youtube')] }), 'queue'],
    ['YouTube comments', 'comments', stage({ current: item('youtube') }), 'comments'],
    ['Dumpert comments', 'comments', stage({ current: item('dumpert') }), 'comments'],
    ['SoundCloud has no comments', 'comments', stage({ current: item('soundcloud') }), 'chat'],
    ['comments without a current item', 'comments', stage({ queue: [item('youtube')] }), 'chat'],
    ['the chat tab', 'chat', stage({ current: item('youtube') }), 'chat'],
  ] as const)('%s', (_name, tab, watched, expected) => {
    expect(detailsTabInForce(tab, watched)).toBe(expected);
  });
});

describe('what the side pane shows', () => {
  it.each([
    ['classic, nothing open: absent, the chat sits under the stage', ui(), 'chat', null],
    ['classic with the members panel', ui({ sidePanel: 'members' }), 'chat', 'panel:Leden'],
    ['classic with stage details', ui(), 'queue', 'details:Podium'],
    ['a panel wins over stage details', ui({ sidePanel: 'library' }), 'queue', 'panel:Bibliotheek'],
    ['current: the chat', ui({ roomLayout: 'current' }), 'chat', 'chat:Chat'],
    [
      'current with details',
      ui({ roomLayout: 'current', roomTab: 'queue' }),
      'queue',
      'details:Podium',
    ],
    ['cinema with the chat closed: absent', ui({ roomLayout: 'cinema' }), 'chat', null],
    [
      'cinema with the chat open',
      ui({ roomLayout: 'cinema', cinemaChatOpen: true }),
      'chat',
      'chat:Chat',
    ],
    [
      'cinema with the stage collapsed',
      ui({ roomLayout: 'cinema', cinema: { stageCollapsed: true, soundboardCollapsed: true } }),
      'chat',
      'chat:Chat',
    ],
    [
      'cinema: members hide the chat',
      ui({ roomLayout: 'cinema', cinemaChatOpen: true, sidePanel: 'members' }),
      'chat',
      'panel:Leden',
    ],
  ] as const)('%s', (_name, state, tab, expected) => {
    const content = sidePaneContent(state, tab);
    expect(content === null ? null : `${content.kind}:${content.title}`).toBe(expected);
  });

  it('brings the cinema chat back after closing "Leden" only when it was open or the stage is collapsed', () => {
    const after = (over: Partial<RoomUi>) =>
      sidePaneContent(ui({ roomLayout: 'cinema', sidePanel: null, ...over }), 'chat')?.kind ?? null;
    expect(after({})).toBeNull();
    expect(after({ cinemaChatOpen: true })).toBe('chat');
    expect(after({ cinema: { stageCollapsed: true, soundboardCollapsed: true } })).toBe('chat');
  });
});

describe('the room plan', () => {
  const space = { width: 1200, columnHeight: 700 };

  it('classic: the stage at its clamped height over the chat, with the stage separator', () => {
    const plan = roomPlan(ui({ classicStageHeight: 900 }), 'chat', space);
    expect(plan).toMatchObject({
      stageHeight: 452,
      separator: 'stage',
      bottom: 'chat',
      side: null,
      columnWidth: null,
    });
  });

  it('classic with the stage collapsed: no separator and the stage takes its own height', () => {
    const plan = roomPlan(
      ui({ classic: { stageCollapsed: true, soundboardCollapsed: false } }),
      'chat',
      space,
    );
    expect(plan).toMatchObject({ stageHeight: null, separator: null, bottom: 'chat' });
  });

  it.each([
    [
      'current',
      ui({ roomLayout: 'current', soundsHeight: 470 }),
      { soundsHeight: 388, separator: 'sounds' },
    ],
    [
      'current, soundboard collapsed',
      ui({ roomLayout: 'current', soundboardCollapsed: true }),
      { soundsHeight: null, separator: null },
    ],
    [
      'cinema keeps its own collapse flags',
      ui({ roomLayout: 'cinema', soundboardCollapsed: false }),
      { soundsHeight: null, separator: null },
    ],
    [
      'cinema, soundboard open',
      ui({ roomLayout: 'cinema', cinema: { stageCollapsed: false, soundboardCollapsed: false } }),
      { soundsHeight: 116, separator: 'sounds' },
    ],
  ] as const)('%s', (_name, state, expected) => {
    expect(roomPlan(state, 'chat', space)).toMatchObject({ bottom: 'soundboard', ...expected });
  });

  it('with the stage collapsed and no side panel, narrows the column and stretches the pane without a width', () => {
    const plan = roomPlan(ui({ roomLayout: 'current', stageCollapsed: true }), 'chat', space);
    expect(plan).toMatchObject({
      columnWidth: 372,
      sideWidth: null,
      separator: null,
      soundsHeight: null,
    });
    // A side panel keeps its own width and the column fills the rest.
    const withPanel = roomPlan(
      ui({ roomLayout: 'current', stageCollapsed: true, sidePanel: 'library' }),
      'chat',
      space,
    );
    expect(withPanel).toMatchObject({ columnWidth: null, sideWidth: 384 });
  });
});

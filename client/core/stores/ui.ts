import { createStore } from 'zustand/vanilla';
import { log } from '../log.ts';
import {
  fitTo,
  SIDE_PANE_DEFAULT,
  SIDEBAR_DEFAULT,
  sidebarRange,
  sidePaneRange,
  SOUNDS_HEIGHT_DEFAULT,
  soundsHeightRange,
  STAGE_HEIGHT_DEFAULT,
  stageHeightRange,
} from '../room/rules.ts';
import { readLocal, writeLocal } from '../storage/local.ts';
import type { CoreStoreHooks } from './hooks.ts';

// Layout and navigation of the window. Survives sign-out; part of it is kept
// in local storage under `jabberden.ui`.

export type RoomLayout = 'classic' | 'current' | 'cinema';
export type SidePanel = 'members' | 'library' | null;
interface CollapseState {
  stageCollapsed: boolean;
  soundboardCollapsed: boolean;
}

export interface UiFields {
  roomLayout: RoomLayout;
  classic: CollapseState;
  cinema: CollapseState;
  stageCollapsed: boolean;
  soundboardCollapsed: boolean;
  classicSidebarWidth: number;
  classicStageHeight: number;
  soundsHeight: number;
  sidePanel: SidePanel;
  sidePanelWidth: number;
  lastChannelId: string | null;
  openChannelId: string | null;
  roomTab: string;
  cinemaChatOpen: boolean;
  readingNewest: string | null;
  settingsOpen: boolean;
}

export interface UiState extends UiFields {
  toggleSidePanel(panel: 'members' | 'library'): void;
  closeSidePanel(): void;
  setSidebarWidth(px: number, windowWidth?: number): void;
  setSidePanelWidth(px: number, windowWidth?: number): void;
  setStageHeight(px: number, availableHeight?: number): void;
  setSoundsHeight(px: number, availableHeight?: number): void;
  setLayout(layout: RoomLayout): void;
  toggleStageCollapsed(): void;
  toggleSoundboardCollapsed(): void;
  openSettings(): void;
  closeSettings(): void;
  showTab(tab: string): void;
  backToChat(): void;
  closeCinemaChat(): void;
  enterRoom(channelId: string | null): void;
  setReadingNewest(channelId: string, yes: boolean): void;
}

export const UI_STORAGE_KEY = 'jabberden.ui';
const UI_VERSION = 1;

export const UI_DEFAULTS: UiFields = {
  roomLayout: 'classic',
  classic: { stageCollapsed: false, soundboardCollapsed: false },
  cinema: { stageCollapsed: false, soundboardCollapsed: true },
  stageCollapsed: false,
  soundboardCollapsed: false,
  classicSidebarWidth: SIDEBAR_DEFAULT,
  classicStageHeight: STAGE_HEIGHT_DEFAULT,
  soundsHeight: SOUNDS_HEIGHT_DEFAULT,
  sidePanel: null,
  sidePanelWidth: SIDE_PANE_DEFAULT,
  lastChannelId: null,
  openChannelId: null,
  roomTab: 'chat',
  cinemaChatOpen: false,
  readingNewest: null,
  settingsOpen: false,
};

const PERSISTED = [
  'roomLayout',
  'classic',
  'cinema',
  'stageCollapsed',
  'soundboardCollapsed',
  'classicSidebarWidth',
  'classicStageHeight',
  'soundsHeight',
  'sidePanel',
  'sidePanelWidth',
  'lastChannelId',
] as const satisfies readonly (keyof UiFields)[];

type Persisted = Pick<UiFields, (typeof PERSISTED)[number]>;

const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isCollapse = (v: unknown): v is CollapseState =>
  typeof v === 'object' && v !== null && isBool((v as CollapseState).stageCollapsed) && isBool((v as CollapseState).soundboardCollapsed);

/** Reads the stored layout field by field; anything invalid keeps its default. */
export function loadUiFields(text: string | null): UiFields {
  const out: UiFields = structuredClone(UI_DEFAULTS);
  if (text === null) return out;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    log.error('the stored layout is unreadable; using the defaults');
    return out;
  }
  const root = parsed as { version?: unknown; state?: unknown } | null;
  if (typeof root !== 'object' || root === null || root.version !== UI_VERSION) {
    log.error('the stored layout has another version; using the defaults');
    return out;
  }
  const s = (typeof root.state === 'object' && root.state !== null ? root.state : {}) as Record<string, unknown>;
  if (typeof s.lastChannelId === 'string') out.lastChannelId = s.lastChannelId;
  if (s.roomLayout === 'classic' || s.roomLayout === 'current' || s.roomLayout === 'cinema') out.roomLayout = s.roomLayout;
  if (isCollapse(s.classic)) out.classic = { stageCollapsed: s.classic.stageCollapsed, soundboardCollapsed: s.classic.soundboardCollapsed };
  if (isCollapse(s.cinema)) out.cinema = { stageCollapsed: s.cinema.stageCollapsed, soundboardCollapsed: s.cinema.soundboardCollapsed };
  if (isFiniteNumber(s.classicSidebarWidth)) out.classicSidebarWidth = fitTo(s.classicSidebarWidth, sidebarRange());
  if (isFiniteNumber(s.classicStageHeight)) out.classicStageHeight = fitTo(s.classicStageHeight, stageHeightRange());
  if (isFiniteNumber(s.soundsHeight)) out.soundsHeight = fitTo(s.soundsHeight, soundsHeightRange());
  if (isBool(s.stageCollapsed)) out.stageCollapsed = s.stageCollapsed;
  if (isBool(s.soundboardCollapsed)) out.soundboardCollapsed = s.soundboardCollapsed;
  if (s.sidePanel === null || s.sidePanel === 'members' || s.sidePanel === 'library') out.sidePanel = s.sidePanel;
  if (isFiniteNumber(s.sidePanelWidth)) out.sidePanelWidth = fitTo(s.sidePanelWidth, sidePaneRange());
  return out;
}

function persistedText(state: UiFields): string {
  const picked = Object.fromEntries(PERSISTED.map((k) => [k, state[k]])) as Persisted;
  return JSON.stringify({ state: picked, version: UI_VERSION });
}

export function createUiStore(initial: UiFields = loadUiFields(readLocal(UI_STORAGE_KEY))) {
  const store = createStore<UiState>((set, get) => ({
    ...initial,
    toggleSidePanel: (panel) => set((s) => ({ sidePanel: s.sidePanel === panel ? null : panel })),
    closeSidePanel: () => set({ sidePanel: null }),
    // Without the space, a size is clamped to its fixed bounds only.
    setSidebarWidth: (px, windowWidth) =>
      set({ classicSidebarWidth: fitTo(px, sidebarRange(windowWidth)) }),
    setSidePanelWidth: (px, windowWidth) =>
      set({ sidePanelWidth: fitTo(px, sidePaneRange(windowWidth)) }),
    setStageHeight: (px, available) =>
      set({ classicStageHeight: fitTo(px, stageHeightRange(available)) }),
    setSoundsHeight: (px, available) => set({ soundsHeight: fitTo(px, soundsHeightRange(available)) }),
    setLayout: (roomLayout) => set({ roomLayout }),
    toggleStageCollapsed: () => set((s) => flip(s, 'stageCollapsed')),
    toggleSoundboardCollapsed: () => set((s) => flip(s, 'soundboardCollapsed')),
    openSettings: () => set({ settingsOpen: true }),
    closeSettings: () => set({ settingsOpen: false }),
    showTab: (tab) => {
      const s = get();
      if (s.roomLayout === 'classic' && tab === 'chat') return;
      set({
        roomTab: tab,
        sidePanel: null,
        ...(s.roomLayout === 'cinema' && tab === 'chat' ? { cinemaChatOpen: true } : {}),
      });
    },
    backToChat: () => set({ roomTab: 'chat' }),
    closeCinemaChat: () => set((s) => ({ cinemaChatOpen: false, cinema: { ...s.cinema, stageCollapsed: false } })),
    enterRoom: (channelId) =>
      set((s) => ({
        openChannelId: channelId,
        ...(channelId !== s.openChannelId ? { roomTab: 'chat' } : {}),
        ...(channelId !== null ? { lastChannelId: channelId } : {}),
      })),
    setReadingNewest: (channelId, yes) =>
      set((s) => ({ readingNewest: yes ? channelId : s.readingNewest === channelId ? null : s.readingNewest })),
  }));
  let last = persistedText(store.getState());
  store.subscribe((state) => {
    const text = persistedText(state);
    if (text !== last) {
      last = text;
      writeLocal(UI_STORAGE_KEY, text);
    }
  });
  return store;
}

function flip(s: UiState, key: keyof CollapseState): Partial<UiState> {
  if (s.roomLayout === 'current') return { [key]: !s[key] };
  const layout = s.roomLayout;
  return { [layout]: { ...s[layout], [key]: !s[layout][key] } };
}

export const uiStore = createUiStore();

/** A channel is being read while its newest messages are on screen and the window is in front. */
export function isReadingChannel(channelId: string, doc: Document = document): boolean {
  return uiStore.getState().readingNewest === channelId && doc.visibilityState === 'visible' && doc.hasFocus();
}

/** The section the settings dialog shows. */
export type SettingsSection = 'account' | 'audio' | 'connections' | 'notifications' | 'app' | 'herd';
export const settingsSectionStore = createStore<{ section: SettingsSection }>(() => ({ section: 'account' }));

// Unlike the layout, the section is the signed-in member's: the next one starts at `account`.
export const settingsSectionStoreHooks: CoreStoreHooks = {
  name: 'settingsSection',
  reset: () => {
    settingsSectionStore.setState({ section: 'account' }, true);
    // Open settings belong to the member who opened them: the next sign-in starts without.
    uiStore.getState().closeSettings();
  },
};

export function openSettingsOn(section: SettingsSection): void {
  settingsSectionStore.setState({ section });
  uiStore.getState().openSettings();
}

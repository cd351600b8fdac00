import { describe, expect, it } from 'vitest';
import { coreStores } from './registry.ts';
import {
  createUiStore,
  loadUiFields,
  openSettingsOn,
  settingsSectionStore,
  UI_DEFAULTS,
  UI_STORAGE_KEY,
  uiStore,
} from './ui.ts';
import { vi } from 'vitest';

const stored = (state: object, version = 1) => JSON.stringify({ state, version });

describe('stored layout', () => {
  it('ignores another version entirely', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(loadUiFields(stored({ roomLayout: 'cinema' }, 2))).toEqual(UI_DEFAULTS);
    expect(loadUiFields('{kapot')).toEqual(UI_DEFAULTS);
    expect(error).toHaveBeenCalledTimes(2);
    error.mockRestore();
  });

  it('takes valid fields one by one and clamps sizes', () => {
    const fields = loadUiFields(
      stored({
        roomLayout: 'theater',
        classicSidebarWidth: 1000,
        sidePanelWidth: 10,
        soundsHeight: 200.4,
        classicStageHeight: 5,
        classic: { stageCollapsed: true, soundboardCollapsed: 'ja' },
        cinema: { stageCollapsed: true, soundboardCollapsed: false },
        sidePanel: 'library',
        lastChannelId: 'c1',
        settingsOpen: true,
      }),
    );
    expect(fields.roomLayout).toBe('classic');
    expect(fields.classicSidebarWidth).toBe(400);
    expect(fields.sidePanelWidth).toBe(320);
    expect(fields.soundsHeight).toBe(200);
    expect(fields.classicStageHeight).toBe(312);
    expect(fields.classic).toEqual(UI_DEFAULTS.classic);
    expect(fields.cinema).toEqual({ stageCollapsed: true, soundboardCollapsed: false });
    expect(fields.sidePanel).toBe('library');
    expect(fields.lastChannelId).toBe('c1');
    expect(fields.settingsOpen).toBe(false);
    expect(loadUiFields(stored({ classicSidebarWidth: 10 })).classicSidebarWidth).toBe(244);
  });

  it('writes the persisted fields after a change and reads them back', () => {
    const ui = createUiStore(UI_DEFAULTS);
    ui.getState().setLayout('cinema');
    ui.getState().enterRoom('c9');
    ui.getState().openSettings();
    const text = localStorage.getItem(UI_STORAGE_KEY);
    expect(JSON.parse(text ?? '{}')).toMatchObject({ version: 1, state: { roomLayout: 'cinema', lastChannelId: 'c9' } });
    expect(JSON.parse(text ?? '{}').state).not.toHaveProperty('settingsOpen');
    expect(JSON.parse(text ?? '{}').state).not.toHaveProperty('openChannelId');
    expect(loadUiFields(text).roomLayout).toBe('cinema');
  });

  it('moves a layout kept under the former prefix', () => {
    localStorage.setItem('pellow.ui', stored({ roomLayout: 'current' }));
    expect(createUiStore().getState().roomLayout).toBe('current');
    expect(localStorage.getItem('pellow.ui')).toBeNull();
    expect(localStorage.getItem(UI_STORAGE_KEY)).not.toBeNull();
  });
});

describe('operations', () => {
  it('toggles side panels and keeps the tab when entering the open room', () => {
    const ui = createUiStore(UI_DEFAULTS);
    ui.getState().toggleSidePanel('library');
    ui.getState().toggleSidePanel('library');
    expect(ui.getState().sidePanel).toBeNull();
    ui.getState().setLayout('current');
    ui.getState().enterRoom('a');
    ui.getState().showTab('stage');
    ui.getState().enterRoom('a');
    expect(ui.getState().roomTab).toBe('stage');
    ui.getState().enterRoom('b');
    expect(ui.getState().roomTab).toBe('chat');
    ui.getState().enterRoom(null);
    expect(ui.getState()).toMatchObject({ openChannelId: null, lastChannelId: 'b' });
  });

  it('clamps the sidebar to the window', () => {
    const ui = createUiStore(UI_DEFAULTS);
    ui.getState().setSidebarWidth(390, 1100);
    expect(ui.getState().classicSidebarWidth).toBe(344);
    ui.getState().setSidebarWidth(390, 800);
    expect(ui.getState().classicSidebarWidth).toBe(244);
    // Narrower than the sidebar's minimum plus what the room keeps: the minimum, never less.
    ui.getState().setSidebarWidth(390, 900);
    expect(ui.getState().classicSidebarWidth).toBe(244);
    ui.getState().setSidebarWidth(200, 1100);
    expect(ui.getState().classicSidebarWidth).toBe(244);
  });

  it('starts the next member on the account section at sign-out, and keeps the layout', () => {
    uiStore.getState().setLayout('cinema');
    openSettingsOn('herd');
    for (const store of coreStores()) store.reset();
    expect(settingsSectionStore.getState().section).toBe('account');
    expect(uiStore.getState().settingsOpen).toBe(false);
    expect(uiStore.getState().roomLayout).toBe('cinema');
  });
});

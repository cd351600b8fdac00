import { describe, expect, it } from 'vitest';
import { createSecrets } from '../secrets/secrets.ts';
import { createSettingsStore, defineSetting } from '../settings/store.ts';
import { createBridge } from './bridge.ts';
import { installDragRegions } from './dragRegion.ts';
import type { BridgeWindow, HostMarker } from './host.ts';
import commands from './host-commands.json';

const listed: Record<string, Record<string, string>> = commands;

/** What is wrong with one call, measured against the list; empty when it conforms. */
function faults(cmd: string, args: object | undefined): string[] {
  const declared = listed[cmd];
  if (!declared) return [`${cmd} is not listed`];
  const sent = (args ?? {}) as Record<string, unknown>;
  const out = Object.keys(sent)
    .filter((field) => !(field in declared))
    .map((field) => `${cmd} sends ${field}, which is not listed`);
  for (const [field, type] of Object.entries(declared)) {
    const allowed = type.split('|').map((t) => t.trim());
    if (!(field in sent)) out.push(`${cmd} leaves out ${field}`);
    else if (allowed.includes('unknown')) continue;
    else {
      const value = sent[field];
      const kind = value === null ? 'null' : typeof value;
      if (!allowed.includes(kind)) out.push(`${cmd} sends ${field} as ${kind}, listed as ${type}`);
    }
  }
  return out;
}

/** A host that answers every call and notes how each one measures up to the list. */
function checkingHost() {
  const seen = new Set<string>();
  const problems: string[] = [];
  const answers: Record<string, unknown> = {
    frame_cursor: true,
    shortcuts_set: { pushToTalk: true, toggleMute: false, toggleDeafen: false },
    'plugin:os|hostname': 'werkplaats',
    // Not granted until asked: the request is sent too.
    'plugin:notification|is_permission_granted': false,
    'plugin:notification|request_permission': 'granted',
  };
  const marker: HostMarker = {
    platform: 'windows',
    serviceOrigin: 'https://praat.example.nl',
    version: '1.2.3',
    invoke: async (cmd, args) => {
      seen.add(cmd);
      problems.push(...faults(cmd, args));
      return answers[cmd] ?? null;
    },
    listen: () => () => {},
  };
  const win: BridgeWindow = {
    __JABBERDEN_HOST__: marker,
    navigator: { userAgent: 'test' },
    open: () => null,
    addEventListener: () => {},
    removeEventListener: () => {},
  };
  return { bridge: createBridge(win), seen, problems };
}

describe('the host commands the client sends', () => {
  it('are all listed, with exactly the arguments and types the list gives', async () => {
    const { bridge, seen, problems } = checkingHost();
    await bridge.announceReady();
    await bridge.showMainWindow();
    await bridge.updateTray({ connected: true, muted: false, deafened: false });
    await bridge.frameCursor(true);
    await bridge.frameCursor(null);
    await bridge.setShortcuts({ pushToTalk: 'Ctrl+F9', toggleMute: null, toggleDeafen: null });
    await bridge.openWebAddress('https://example.nl/');
    await bridge.deviceLabel();
    await bridge.startDeepLinks();
    await bridge.notify('Anna noemde je', 'hoi', () => {});
    await bridge.notificationPermission();

    const secrets = createSecrets(bridge);
    await secrets.set('session.token', 'tok');
    await secrets.get('session.token');
    await secrets.delete('session.token');

    const settings = createSettingsStore(bridge);
    const volume = defineSetting('soundboard.volume', (v): v is number => typeof v === 'number');
    settings.set(volume, 0.5);
    settings.delete(volume);
    await settings.get(volume);
    await settings.flush();

    document.body.innerHTML = '<header data-drag-region><span id="t">Titel</span></header>';
    const off = installDragRegions(bridge, document);
    for (const detail of [1, 2]) {
      document
        .getElementById('t')!
        .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail }));
    }
    off();
    document.body.innerHTML = '';
    await Promise.resolve();

    expect(problems).toEqual([]);
    // Nothing listed goes unused: every entry above is one the client really sends.
    expect([...seen].sort()).toEqual(Object.keys(listed).sort());
  });

  it('are measured: a stray name, a missing or extra argument and a wrong type are faults', () => {
    expect(faults('plugin:window|close', {})).toEqual(['plugin:window|close is not listed']);
    expect(faults('secret_set', { key: 'a' })).toEqual(['secret_set leaves out value']);
    expect(faults('secret_get', { key: 'a', extra: 1 })).toEqual([
      'secret_get sends extra, which is not listed',
    ]);
    expect(faults('frame_cursor', { idle: 1 })).toEqual([
      'frame_cursor sends idle as number, listed as boolean | null',
    ]);
    expect(faults('frame_cursor', { idle: null })).toEqual([]);
    expect(faults('plugin:store|set', { path: 's', key: 'k', value: [1] })).toEqual([]);
  });
});

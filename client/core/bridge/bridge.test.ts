import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge } from './bridge.ts';
import type { BridgeWindow, HostMarker } from './host.ts';

const UA = {
  edgeWindows:
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0',
  chromeLinux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36',
  safariMac:
    'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15',
  firefoxMac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14.5; rv:127.0) Gecko/20100101 Firefox/127.0',
  curl: 'curl/8.0',
};

/** A stand-in for the host's bridge script: records calls, lets tests emit events. */
function fakeHost(platform: string, answers: Record<string, (args: object) => unknown> = {}) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: Array<{ cmd: string; args: object | undefined }> = [];
  const marker: HostMarker = {
    platform,
    serviceOrigin: 'https://praat.example.nl',
    version: '0.6.0',
    invoke: vi.fn(async (cmd: string, args?: object) => {
      calls.push({ cmd, args });
      const answer = answers[cmd];
      if (!answer) throw new Error(`unknown command ${cmd}`);
      return answer(args ?? {});
    }),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    }),
  };
  const emit = (event: string, payload: unknown) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  return { marker, calls, emit, listeners };
}

function fakeWindow(userAgent: string, marker?: HostMarker): BridgeWindow & EventTarget & { opened: unknown[][] } {
  const target = new EventTarget() as BridgeWindow & EventTarget & { opened: unknown[][] };
  target.opened = [];
  Object.assign(target, {
    __JABBERDEN_HOST__: marker,
    navigator: { userAgent },
    open: (...args: unknown[]) => {
      target.opened.push(args);
      return null;
    },
  });
  return target;
}

afterEach(() => vi.restoreAllMocks());

describe('host mode', () => {
  it('takes mode and platform from the marker and passes commands through', async () => {
    const host = fakeHost('macos', { frame_cursor: () => true, 'plugin:opener|open_url': () => null });
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    expect(bridge.mode).toBe('host');
    expect(bridge.platform).toBe('macos');
    await expect(bridge.frameCursor(true)).resolves.toBe(true);
    await bridge.openWebAddress('https://example.nl/a?b=1');
    expect(host.calls).toEqual([
      { cmd: 'frame_cursor', args: { idle: true } },
      { cmd: 'plugin:opener|open_url', args: { url: 'https://example.nl/a?b=1' } },
    ]);
    expect(createBridge(fakeWindow(UA.chromeLinux, fakeHost('linux').marker)).platform).toBe('other');
  });

  it('rejects with the host text when a command fails', async () => {
    const host = fakeHost('windows', {
      shortcuts_set: () => {
        throw new Error('De sneltoetsen konden niet worden ingesteld. Mèh.');
      },
    });
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    await expect(bridge.setShortcuts({ pushToTalk: 'F13', toggleMute: null, toggleDeafen: null })).rejects.toThrow(
      'De sneltoetsen konden niet worden ingesteld. Mèh.',
    );
    expect(host.calls[0]).toEqual({
      cmd: 'shortcuts_set',
      args: { pushToTalk: 'F13', toggleMute: null, toggleDeafen: null },
    });
  });

  it('subscribes once to the shortcut events and fans them out in insertion order', () => {
    const host = fakeHost('windows');
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    const seen: string[] = [];
    const offA = bridge.onPushToTalk((p) => seen.push(`a:${p}`));
    bridge.onPushToTalk((p) => seen.push(`b:${p}`));
    bridge.onToggleMute(() => seen.push('mute'));
    bridge.onToggleDeafen(() => {
      throw new Error('listener broke');
    });
    bridge.onToggleDeafen(() => seen.push('deafen'));
    vi.spyOn(console, 'error').mockImplementation(() => {});

    host.emit('jabberden://ptt', { pressed: true });
    host.emit('jabberden://toggle-mute', null);
    host.emit('jabberden://toggle-deafen', null);
    offA();
    host.emit('jabberden://ptt', { pressed: false });
    host.emit('jabberden://ptt', { nonsense: 1 });

    expect(seen).toEqual(['a:true', 'b:true', 'mute', 'deafen', 'b:false']);
    for (const event of ['jabberden://ptt', 'jabberden://toggle-mute', 'jabberden://toggle-deafen']) {
      expect(host.listeners.get(event)?.size).toBe(1);
    }
  });

  it('logs a failed app_ready and carries on', async () => {
    const host = fakeHost('windows', {
      app_ready: () => {
        throw new Error('window is gone');
      },
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    await expect(bridge.announceReady()).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('app_ready failed', expect.any(Error));
  });

  it('logs tray and window failures', async () => {
    const fail = () => {
      throw new Error('nope');
    };
    const host = fakeHost('windows', { tray_voice: fail, show_main_window: fail });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    await bridge.updateTray({ connected: true, muted: false, deafened: true });
    await bridge.showMainWindow();
    expect(host.calls[0]).toEqual({ cmd: 'tray_voice', args: { connected: true, muted: false, deafened: true } });
    expect(error.mock.calls.map((c) => c[0])).toEqual(['Could not update the tray menu', 'Could not show the window']);
  });

  it('shows notifications through the host, and a click brings the window forward before its handler runs', async () => {
    const host = fakeHost('windows', {
      'plugin:notification|is_permission_granted': () => true,
      'plugin:notification|register_listener': () => null,
      'plugin:notification|notify': () => null,
      show_main_window: () => null,
    });
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    const seen: string[] = [];
    await expect(bridge.notify('Anna noemde je', 'hoi', () => seen.push(host.calls.at(-1)!.cmd))).resolves.toBe(true);
    await expect(bridge.notificationPermission()).resolves.toBe('granted');
    host.emit('notification://action-performed', { id: 1, action: 'tap' });
    await vi.waitFor(() => expect(seen).toEqual(['show_main_window']));
  });

  it('delivers deep links that arrive and those the program started with', async () => {
    const host = fakeHost('windows', { 'plugin:deep-link|get_current': () => ['jabberden://reset/tok'] });
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    await bridge.startDeepLinks();
    host.emit('deep-link://new-url', ['jabberden://invite/abc', 'jabberden://invite/zzz?x=1']);
    const invites: string[] = [];
    const resets: string[] = [];
    bridge.deepLinks.on('invite', (l) => invites.push(l.code));
    bridge.deepLinks.on('reset', (l) => resets.push(l.token));
    expect(invites).toEqual(['abc']);
    expect(resets).toEqual(['tok']);
  });
});

describe('browser mode', () => {
  it('sends nothing and quietly falls back', async () => {
    const win = fakeWindow(UA.firefoxMac);
    const bridge = createBridge(win);
    expect(bridge.mode).toBe('browser');
    expect(bridge.platform).toBe('macos');
    await expect(bridge.announceReady()).resolves.toBeUndefined();
    await expect(bridge.updateTray({ connected: true, muted: true, deafened: true })).resolves.toBeUndefined();
    await expect(bridge.frameCursor(true)).resolves.toBe(false);
    expect(typeof bridge.onLeaveVoice(() => {})).toBe('function');
    await expect(bridge.invoke('app_ready')).rejects.toThrow();
    await bridge.startDeepLinks();
    await bridge.openWebAddress('http://example.nl/');
    expect(win.opened).toEqual([['http://example.nl/', '_blank', 'noopener,noreferrer']]);
  });

  it("uses the page's notifications, and says denied where the browser has none", async () => {
    const shown: string[] = [];
    class PageNotification {
      static readonly permission: string = 'granted';
      static async requestPermission(): Promise<string> {
        return 'granted';
      }
      onclick: (() => void) | null = null;
      constructor(title: string) {
        shown.push(title);
      }
      close(): void {}
    }
    const win = fakeWindow(UA.chromeLinux);
    Object.assign(win, { Notification: PageNotification });
    await expect(createBridge(win).notify('Anna noemde je', 'hoi')).resolves.toBe(true);
    expect(shown).toEqual(['Anna noemde je']);
    await expect(createBridge(fakeWindow(UA.chromeLinux)).notificationPermission()).resolves.toBe('denied');
  });

  it.each([
    [UA.safariMac, 'macos'],
    [UA.edgeWindows, 'windows'],
    [UA.chromeLinux, 'other'],
  ])('platform from %s', (ua, platform) => {
    expect(createBridge(fakeWindow(ua)).platform).toBe(platform);
  });

  it('serves the shortcut listeners from the keyboard while the page has focus', async () => {
    const win = fakeWindow(UA.chromeLinux);
    const bridge = createBridge(win);
    const seen: string[] = [];
    bridge.onPushToTalk((p) => seen.push(`ptt:${p}`));
    bridge.onToggleMute(() => seen.push('mute'));
    const status = await bridge.setShortcuts({ pushToTalk: 'Ctrl+KeyM', toggleMute: 'ctrl+m', toggleDeafen: 'Shift+Nope' });
    expect(status).toEqual({ pushToTalk: true, toggleMute: true, toggleDeafen: false });

    const key = (type: string, init: KeyboardEventInit) => win.dispatchEvent(new KeyboardEvent(type, init));
    key('keydown', { code: 'KeyM', ctrlKey: true });
    key('keydown', { code: 'KeyM', ctrlKey: true, repeat: true });
    key('keyup', { code: 'KeyM' });
    key('keydown', { code: 'KeyM', ctrlKey: true, shiftKey: true }); // other modifier set: no match
    key('keydown', { code: 'KeyM', ctrlKey: true });
    win.dispatchEvent(new Event('blur'));
    expect(seen).toEqual(['ptt:true', 'ptt:false', 'ptt:true', 'ptt:false']);

    // A change of bindings while push-to-talk is held lets go of it first.
    key('keydown', { code: 'KeyM', ctrlKey: true });
    await bridge.setShortcuts({ pushToTalk: null, toggleMute: 'F13', toggleDeafen: null });
    expect(seen.slice(-2)).toEqual(['ptt:true', 'ptt:false']);
    key('keydown', { code: 'F13' });
    key('keydown', { code: 'KeyM', ctrlKey: true });
    expect(seen.at(-1)).toBe('mute');
  });
});

describe('opening addresses', () => {
  it.each([
    ['mailto:iemand@example.nl', 'Alleen webadressen kunnen open: mailto:'],
    ['javascript:alert(1)', 'Alleen webadressen kunnen open: javascript:'],
    ['file:///etc/passwd', 'Alleen webadressen kunnen open: file:'],
  ])('refuses %s in both modes', async (address, message) => {
    const host = fakeHost('windows', { 'plugin:opener|open_url': () => null });
    const win = fakeWindow(UA.chromeLinux);
    await expect(createBridge(fakeWindow(UA.chromeLinux, host.marker)).openWebAddress(address)).rejects.toThrow(message);
    await expect(createBridge(win).openWebAddress(address)).rejects.toThrow(message);
    expect(host.calls).toEqual([]);
    expect(win.opened).toEqual([]);
  });
});

describe('device label', () => {
  it.each([
    ['studio-pc.LOCAL', 'windows', 'studio-pc'],
    ['  laptop.local  ', 'macos', 'laptop'],
    ['x'.repeat(80), 'other', 'x'.repeat(60)],
    [`${'a'.repeat(59)} tail`, 'other', 'a'.repeat(59)],
    ['', 'windows', 'Jabberden op Windows'],
    ['   ', 'macos', 'Jabberden op macOS'],
    ['.local', 'linux', 'Jabberden'],
  ])('host name %j on %s gives %j', async (name, platform, label) => {
    const host = fakeHost(platform, { 'plugin:os|hostname': () => name });
    await expect(createBridge(fakeWindow(UA.chromeLinux, host.marker)).deviceLabel()).resolves.toBe(label);
  });

  it('falls back when the host-name call fails, and asks only once', async () => {
    const host = fakeHost('windows', {});
    const bridge = createBridge(fakeWindow(UA.chromeLinux, host.marker));
    await expect(bridge.deviceLabel()).resolves.toBe('Jabberden op Windows');
    await bridge.deviceLabel();
    expect(host.calls.filter((c) => c.cmd === 'plugin:os|hostname')).toHaveLength(1);
  });

  it.each([
    [UA.firefoxMac, 'Firefox op macOS'],
    [UA.edgeWindows, 'Edge op Windows'],
    [UA.chromeLinux, 'Chrome'],
    [UA.safariMac, 'Safari op macOS'],
    [UA.curl, 'Browser'],
  ])('in a browser with %s', async (ua, label) => {
    await expect(createBridge(fakeWindow(ua)).deviceLabel()).resolves.toBe(label);
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createHostNotifier,
  createPageNotifier,
  MAX_CLICK_HANDLERS,
  NOTIFICATION_ACTION_EVENT,
  type PageNotifications,
} from './notifications.ts';

afterEach(() => vi.restoreAllMocks());

/** A host whose notification service answers as told; records calls, emits events. */
function fakeHost(
  opts: {
    granted?: boolean;
    request?: string;
    listenerFails?: boolean;
    notifyFails?: boolean;
  } = {},
) {
  const calls: Array<{ cmd: string; args?: object }> = [];
  const listeners = new Set<(payload: unknown) => void>();
  const order: string[] = [];
  const invoke = vi.fn(async (cmd: string, args?: object) => {
    calls.push(args === undefined ? { cmd } : { cmd, args });
    switch (cmd) {
      case 'plugin:notification|is_permission_granted':
        return opts.granted ?? true;
      case 'plugin:notification|request_permission':
        return opts.request ?? 'denied';
      case 'plugin:notification|register_listener':
        if (opts.listenerFails) throw new Error('no listener');
        return null;
      case 'plugin:notification|notify':
        if (opts.notifyFails) throw new Error('no server');
        return null;
    }
    throw new Error(`unexpected ${cmd}`);
  });
  const listen = vi.fn((event: string, handler: (payload: unknown) => void) => {
    expect(event).toBe(NOTIFICATION_ACTION_EVENT);
    listeners.add(handler);
    return () => listeners.delete(handler);
  });
  const showMainWindow = vi.fn(async () => {
    order.push('show');
  });
  const tap = async (id: unknown, action: unknown = 'tap') => {
    for (const l of [...listeners]) l({ id, action });
    await new Promise((r) => setTimeout(r, 0));
  };
  const notifier = createHostNotifier({ invoke, listen, showMainWindow });
  const sent = () => calls.filter((c) => c.cmd === 'plugin:notification|notify').map((c) => c.args);
  return { notifier, calls, listeners, showMainWindow, tap, order, sent };
}

describe('inside the host', () => {
  it('sends each notification with the next id, and a tap shows the window and then runs its handler once', async () => {
    const host = fakeHost();
    const ran: string[] = [];
    await expect(
      host.notifier.notify('Anna noemde je', 'hoi', () => host.order.push('a')),
    ).resolves.toBe(true);
    await expect(host.notifier.notify('Bas noemde je', 'hé', () => ran.push('b'))).resolves.toBe(
      true,
    );
    expect(host.sent()).toEqual([
      { id: 1, title: 'Anna noemde je', body: 'hoi' },
      { id: 2, title: 'Bas noemde je', body: 'hé' },
    ]);
    // The click listener is installed once, on the first notification with a handler.
    expect(host.calls.filter((c) => c.cmd === 'plugin:notification|register_listener')).toEqual([
      { cmd: 'plugin:notification|register_listener', args: { event: 'actionPerformed' } },
    ]);
    expect(host.listeners.size).toBe(1);

    await host.tap(1);
    expect(host.order).toEqual(['show', 'a']);
    await host.tap(1);
    await host.tap(2, 'dismiss');
    await host.tap('2');
    expect(host.order).toEqual(['show', 'a']);
    expect(ran).toEqual([]);
    await host.tap(2);
    expect(ran).toEqual(['b']);
  });

  it('keeps the newest 50 handlers: the 51st drops the oldest', async () => {
    const host = fakeHost();
    const ran: number[] = [];
    for (let i = 1; i <= MAX_CLICK_HANDLERS + 1; i++)
      await host.notifier.notify('t', 'b', () => ran.push(i));
    await host.tap(1);
    expect(ran).toEqual([]);
    expect(host.showMainWindow).not.toHaveBeenCalled();
    await host.tap(2);
    await host.tap(MAX_CLICK_HANDLERS + 1);
    expect(ran).toEqual([2, MAX_CLICK_HANDLERS + 1]);
  });

  it.each([
    [{ granted: false, request: 'granted' }, true],
    [{ granted: false, request: 'denied' }, false],
    [{ granted: false, request: 'default' }, false],
  ])(
    'asks for permission when not granted (%j) and shows only when it comes',
    async (opts, shown) => {
      const host = fakeHost(opts);
      await expect(host.notifier.notify('t', 'b')).resolves.toBe(shown);
      expect(host.calls.map((c) => c.cmd).slice(0, 2)).toEqual([
        'plugin:notification|is_permission_granted',
        'plugin:notification|request_permission',
      ]);
      expect(host.sent()).toHaveLength(shown ? 1 : 0);
    },
  );

  it('shows without keeping a handler when the click listener cannot be installed, and tries again later', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = fakeHost({ listenerFails: true });
    const ran = vi.fn();
    await expect(host.notifier.notify('t', 'b', ran)).resolves.toBe(true);
    expect(error).toHaveBeenCalledWith(
      'clicks on notifications are not available',
      expect.any(Error),
    );
    expect(host.listeners.size).toBe(0);
    await host.notifier.notify('t', 'b', ran);
    expect(
      host.calls.filter((c) => c.cmd === 'plugin:notification|register_listener'),
    ).toHaveLength(2);
  });

  it('reports false and forgets the handler when the host cannot show it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = fakeHost({ notifyFails: true });
    const ran = vi.fn();
    await expect(host.notifier.notify('t', 'b', ran)).resolves.toBe(false);
    await host.tap(1);
    expect(ran).not.toHaveBeenCalled();
  });

  it('says granted when the host does, else unknown', async () => {
    await expect(fakeHost({ granted: true }).notifier.permission()).resolves.toBe('granted');
    await expect(fakeHost({ granted: false }).notifier.permission()).resolves.toBe('unknown');
  });
});

/** A stand-in for the page's Notification API. */
function pageApi(initial: NotificationPermission, answer: NotificationPermission = initial) {
  const shown: Array<{
    title: string;
    body?: string;
    onclick: ((e: Event) => unknown) | null;
    closed: boolean;
  }> = [];
  const Api = class {
    static permission: NotificationPermission = initial;
    static requestPermission = vi.fn(async () => {
      Api.permission = answer;
      return answer;
    });
    onclick: ((e: Event) => unknown) | null = null;
    closed = false;
    constructor(
      readonly title: string,
      options?: NotificationOptions,
    ) {
      shown.push(Object.assign(this, { body: options?.body }));
    }
    close() {
      this.closed = true;
    }
  };
  return { Api: Api as unknown as PageNotifications & typeof Api, shown };
}

describe('in a browser', () => {
  it('shows through the page, and a click focuses the window, closes it and runs the handler', async () => {
    const { Api, shown } = pageApi('granted');
    const focus = vi.fn();
    const ran = vi.fn(() => expect(focus).toHaveBeenCalled());
    const notifier = createPageNotifier(Api, focus);
    await expect(notifier.notify('Anna noemde je', 'hoi', ran)).resolves.toBe(true);
    expect(shown).toMatchObject([{ title: 'Anna noemde je', body: 'hoi', closed: false }]);
    shown[0]!.onclick!(new Event('click'));
    expect(ran).toHaveBeenCalledOnce();
    expect(shown[0]!.closed).toBe(true);
    expect(Api.requestPermission).not.toHaveBeenCalled();
  });

  it.each([
    ['default', 'granted', true],
    ['default', 'denied', false],
    ['denied', 'denied', false],
  ] as const)('with permission %s (answer %s) shows: %s', async (initial, answer, result) => {
    const { Api, shown } = pageApi(initial, answer);
    await expect(createPageNotifier(Api, () => {}).notify('t', 'b')).resolves.toBe(result);
    expect(Api.requestPermission).toHaveBeenCalledTimes(initial === 'default' ? 1 : 0);
    expect(shown).toHaveLength(result ? 1 : 0);
  });

  it('answers false without the API, or when the page refuses to construct one', async () => {
    await expect(createPageNotifier(undefined, () => {}).notify('t', 'b')).resolves.toBe(false);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const Refusing = class {
      static permission = 'granted';
      static requestPermission = async () => 'granted';
      constructor() {
        throw new TypeError('Illegal constructor');
      }
    } as unknown as PageNotifications;
    await expect(createPageNotifier(Refusing, () => {}).notify('t', 'b')).resolves.toBe(false);
  });

  it.each([
    [undefined, 'denied'],
    ['default', 'unknown'],
    ['granted', 'granted'],
    ['denied', 'denied'],
  ] as const)('permission with the API at %s is %s', async (state, expected) => {
    const api = state === undefined ? undefined : pageApi(state).Api;
    await expect(createPageNotifier(api, () => {}).permission()).resolves.toBe(expected);
  });
});

import type { GatewayEvent, Message } from '@jabberden/contract';
import { message } from '@jabberden/contract/testing';
import { describe, expect, it, vi } from 'vitest';
import type { NotificationPermissionState } from '../../core/bridge/index.ts';
import { createMentionNotifier, type MentionDeps } from './notifier.ts';

function setup(
  opts: { stored?: boolean | null; shows?: boolean; permission?: NotificationPermissionState } = {},
) {
  const shown: Array<{ title: string; body: string; onClick?: () => void }> = [];
  const written: boolean[] = [];
  const opened: string[] = [];
  let shows = opts.shows ?? true;
  const deps: MentionDeps = {
    readPreference: async () => opts.stored ?? null,
    writePreference: (on) => written.push(on),
    notify: vi.fn(async (title: string, body: string, onClick?: () => void) => {
      if (shows) shown.push({ title, body, onClick });
      return shows;
    }),
    permission: async () => opts.permission ?? 'granted',
    authorName: (id) => (id === 'anna' ? 'Anna' : null),
    channelName: (id) => (id === 'c1' ? 'algemeen' : null),
    open: (channelId, messageId) => opened.push(`${channelId}/${messageId}`),
    logFailure: () => {},
  };
  const notifier = createMentionNotifier(deps);
  const created = (over: Partial<Message> = {}): GatewayEvent => ({
    type: 'message.created',
    message: message('m1', 'c1', 'anna', { mentions: ['me'], content: 'hoi @me', ...over }),
  });
  const context = { meId: 'me', isReading: () => false };
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    notifier,
    deps,
    shown,
    written,
    opened,
    created,
    context,
    settle,
    setShows: (v: boolean) => (shows = v),
  };
}

describe('the preference', () => {
  it.each([
    [true, true],
    [false, false],
    [null, false],
  ])('stored %j reads as %j, and is unknown until read', async (stored, enabled) => {
    const { notifier } = setup({ stored });
    expect(notifier.store.getState().enabled).toBeNull();
    await notifier.load();
    expect(notifier.store.getState().enabled).toBe(enabled);
  });

  it('switching on shows the test notification and turns on only when it showed', async () => {
    const { notifier, shown, written, setShows } = setup({ shows: false });
    await notifier.load();
    const on = notifier.setEnabled(true);
    expect(notifier.store.getState().testing).toBe(true);
    await on;
    expect(notifier.store.getState()).toEqual({ enabled: false, blocked: true, testing: false });
    expect(written).toEqual([]);

    setShows(true);
    await notifier.setEnabled(true);
    expect(shown.map((s) => [s.title, s.body])).toEqual([
      [
        'Meldingen staan aan',
        'Zo ziet het eruit als iemand je noemt terwijl je ergens anders bent.',
      ],
    ]);
    expect(notifier.store.getState()).toEqual({ enabled: true, blocked: false, testing: false });
    expect(written).toEqual([true]);
  });

  it('switching off stores off and clears blocked', async () => {
    const { notifier, written } = setup({ stored: true, permission: 'unknown' });
    await notifier.checkPermission();
    expect(notifier.store.getState().blocked).toBe(true);
    await notifier.setEnabled(false);
    expect(notifier.store.getState()).toMatchObject({ enabled: false, blocked: false });
    expect(written).toEqual([false]);
  });

  it.each<[boolean, NotificationPermissionState, boolean]>([
    [false, 'denied', true],
    [true, 'denied', true],
    [true, 'unknown', true],
    [false, 'unknown', false],
    [true, 'granted', false],
  ])(
    'opening the screen with the preference %j and permission %s blocks: %j',
    async (stored, permission, blocked) => {
      const { notifier } = setup({ stored, permission });
      await notifier.checkPermission();
      expect(notifier.store.getState().blocked).toBe(blocked);
    },
  );
});

describe('mentions', () => {
  it('notify once per message with the author, channel and excerpt, and open the message on activation', async () => {
    const { notifier, shown, opened, created, context, settle } = setup({ stored: true });
    await notifier.load();
    notifier.applyEvent(created(), context);
    notifier.applyEvent(created(), context);
    await settle();
    expect(shown.map((s) => [s.title, s.body])).toEqual([
      ['Anna noemde je in #algemeen', 'hoi @me'],
    ]);
    shown[0]!.onClick!();
    expect(opened).toEqual(['c1/m1']);
  });

  it('say nothing while the preference is off or not read yet, or while the member reads the channel', async () => {
    const off = setup({ stored: false });
    off.notifier.applyEvent(off.created(), off.context);
    await off.notifier.load();
    off.notifier.applyEvent(off.created({ id: 'm2' }), off.context);
    const reading = setup({ stored: true });
    await reading.notifier.load();
    reading.notifier.applyEvent(reading.created(), { meId: 'me', isReading: (id) => id === 'c1' });
    await off.settle();
    expect(off.deps.notify).not.toHaveBeenCalled();
    expect(reading.deps.notify).not.toHaveBeenCalled();
  });

  it('set blocked after a failed attempt and clear it after one that showed', async () => {
    const { notifier, created, context, settle, setShows } = setup({ stored: true, shows: false });
    await notifier.load();
    notifier.applyEvent(created({ id: 'm1' }), context);
    await settle();
    expect(notifier.store.getState().blocked).toBe(true);
    setShows(true);
    notifier.applyEvent(created({ id: 'm2', channelId: 'elders', authorId: 'bas' }), context);
    await settle();
    expect(notifier.store.getState().blocked).toBe(false);
  });

  it('forget the notified ids at sign-out', async () => {
    const { notifier, shown, created, context, settle } = setup({ stored: true });
    await notifier.load();
    notifier.applyEvent(created(), context);
    notifier.reset();
    notifier.applyEvent(created(), context);
    await settle();
    expect(shown).toHaveLength(2);
    expect(notifier.store.getState().enabled).toBe(true);
  });
});

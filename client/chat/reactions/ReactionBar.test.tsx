import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { limits, type Reaction } from '@jabberden/contract';
import { message, user } from '@jabberden/contract/testing';
import { TooltipProvider } from '@radix-ui/react-tooltip';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/index.ts';
import { settings } from '../../core/settings/index.ts';
import { toastStore } from '../../core/ui/toast/toasts.ts';
import { RECENT_EMOJI } from '../emoji/recent.ts';
import type { MountPicker } from '../emoji/load.ts';
import { ReactionBar } from './ReactionBar.tsx';
import { ReactionCallsContext, useReactions, type ReactionCalls } from './useReactions.ts';

const users = { me: user('me', { displayName: 'Ik' }), u2: user('u2', { displayName: 'Bas' }) };
const r = (emoji: string, userIds: string[]): Reaction => ({
  emoji,
  count: userIds.length,
  userIds,
});

/** A stand-in for the catalogue: a button per text it is given. */
const fakePicker =
  (...texts: string[]): (() => Promise<MountPicker>) =>
  () =>
    Promise.resolve((container, { onSelect }) => {
      for (const text of texts) {
        const b = document.createElement('button');
        b.textContent = `kies ${text}`;
        b.onclick = () => onSelect(text);
        container.appendChild(b);
      }
      return () => container.replaceChildren();
    });

function Bar({ reactions, load }: { reactions: Reaction[]; load?: () => Promise<MountPicker> }) {
  const m = { ...message('m1'), reactions };
  const actions = useReactions(m, 'me');
  return (
    <ReactionBar
      reactions={reactions}
      meId="me"
      users={users}
      actions={actions}
      {...(load ? { loadPicker: load } : {})}
    />
  );
}

function setup(reactions: Reaction[], load?: () => Promise<MountPicker>) {
  let settle: { resolve(): void; reject(e: unknown): void } | null = null;
  const pending = () =>
    new Promise<unknown>((resolve, reject) => {
      settle = { resolve: () => resolve({ ok: true }), reject };
    });
  const calls: ReactionCalls = { add: vi.fn(pending), remove: vi.fn(pending) };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <TooltipProvider>
      <ReactionCallsContext.Provider value={calls}>{children}</ReactionCallsContext.Provider>
    </TooltipProvider>
  );
  const view = render(<Bar reactions={reactions} {...(load ? { load } : {})} />, { wrapper });
  return { calls, view, settle: () => settle! };
}

const errors = () =>
  toastStore
    .getState()
    .toasts.filter((t) => t.kind === 'error')
    .map((t) => t.title);

beforeEach(() => toastStore.setState({ toasts: [] }));

describe('the chips', () => {
  it('shows nothing without reactions', () => {
    const { view } = setup([]);
    expect(view.container.textContent).toBe('');
  });

  it('shows each emoji with its count in the given order, pressed when mine, named for everyone', () => {
    setup([r('🔥', ['u2']), r('👍', ['u2', 'me', 'gone'])]);
    const chips = screen
      .getAllByRole('button', { pressed: undefined })
      .filter((b) => b.hasAttribute('aria-pressed'));
    expect(chips.map((c) => c.getAttribute('aria-label'))).toEqual([
      '🔥 1: Bas',
      '👍 3: Bas, Ik en Voormalig lid',
    ]);
    expect(chips.map((c) => c.getAttribute('aria-pressed'))).toEqual(['false', 'true']);
  });

  it('toggles: removes mine, joins another, and sends one call while one is under way', async () => {
    const { calls, settle } = setup([r('👍', ['me']), r('🔥', ['u2'])]);
    const mine = screen.getByRole('button', { name: /^👍/ });
    fireEvent.click(mine);
    fireEvent.click(mine);
    expect(calls.remove).toHaveBeenCalledTimes(1);
    expect(calls.remove).toHaveBeenCalledWith('m1', '👍');
    await act(async () => settle().resolve());
    fireEvent.click(mine);
    expect(calls.remove).toHaveBeenCalledTimes(2);

    fireEvent.click(screen.getByRole('button', { name: /^🔥/ }));
    expect(calls.add).toHaveBeenCalledWith('m1', '🔥');
  });

  it('shows a failure in an error toast and allows another try', async () => {
    const { calls, settle } = setup([r('👍', ['u2'])]);
    const chip = screen.getByRole('button', { name: /^👍/ });
    fireEvent.click(chip);
    await act(async () => settle().reject(new ApiError('rate_limited', 'Even rustig aan.', 429)));
    expect(errors()).toEqual(['Even rustig aan.']);
    fireEvent.click(chip);
    expect(calls.add).toHaveBeenCalledTimes(2);
  });

  it('offers "Reactie toevoegen" below the limit only, while the chips still toggle at it', () => {
    const full = Array.from({ length: limits.reactionsPerMessage }, (_, i) =>
      r(String.fromCodePoint(0x1f600 + i), ['u2']),
    );
    const { calls, view } = setup(full);
    expect(screen.queryByRole('button', { name: 'Reactie toevoegen' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /^😀/ }));
    expect(calls.add).toHaveBeenCalledWith('m1', '😀');
    view.unmount();
    setup(full.slice(1));
    expect(screen.getByRole('button', { name: 'Reactie toevoegen' })).toBeTruthy();
  });
});

describe('reacting from the picker', () => {
  it('adds a quick reaction and closes the pop-up', async () => {
    const { calls } = setup([r('👍', ['u2'])], fakePicker());
    fireEvent.click(screen.getByRole('button', { name: 'Reactie toevoegen' }));
    const popup = screen.getByRole('dialog', { name: 'Kies een reactie' });
    fireEvent.click(
      within(within(popup).getByRole('group', { name: 'Snelle reacties' })).getByText('🔥'),
    );
    expect(calls.add).toHaveBeenCalledWith('m1', '🔥');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Reactie toevoegen' }));
    // The pick counts as recently used on this device.
    await waitFor(async () =>
      expect(await settings.get(RECENT_EMOJI)).toEqual([{ emoji: '🔥', count: 1 }]),
    );
  });

  it.each([
    ['the heart without VS16 as the heart with it', '\u2764', '❤️'],
    ['a skin tone as it stands', '👍🏽', '👍🏽'],
  ])('takes %s', async (_, picked, sent) => {
    const { calls } = setup([r('🔥', ['u2'])], fakePicker(picked));
    fireEvent.click(screen.getByRole('button', { name: 'Reactie toevoegen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Meer emoji' }));
    fireEvent.click(await screen.findByText(`kies ${picked}`));
    expect(calls.add).toHaveBeenCalledWith('m1', sent);
  });

  it('does nothing for a pick that is mine already', async () => {
    const { calls } = setup([r('👍', ['me'])], fakePicker());
    fireEvent.click(screen.getByRole('button', { name: 'Reactie toevoegen' }));
    fireEvent.click(within(screen.getByRole('group', { name: 'Snelle reacties' })).getByText('👍'));
    expect(calls.add).not.toHaveBeenCalled();
    expect(calls.remove).not.toHaveBeenCalled();
  });

  it.each([['x'], ['👍👍']])('refuses %j with the Dutch text and sends nothing', async (picked) => {
    const { calls } = setup([r('🔥', ['u2'])], fakePicker(picked));
    fireEvent.click(screen.getByRole('button', { name: 'Reactie toevoegen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Meer emoji' }));
    fireEvent.click(await screen.findByText(`kies ${picked}`));
    expect(errors()).toEqual(['Dat is geen emoji die Jabberden kent.']);
    expect(calls.add).not.toHaveBeenCalled();
  });
});

describe('the pop-up', () => {
  it('shows a grey block while loading, then offers a retry when loading fails', async () => {
    let fail = true;
    const load = vi.fn(() => (fail ? Promise.reject(new Error('weg')) : fakePicker('😀')()));
    setup([r('🔥', ['u2'])], load);
    fireEvent.click(screen.getByRole('button', { name: 'Reactie toevoegen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Meer emoji' }));
    expect(screen.getByRole('status', { name: 'Emoji laden…' })).toBeTruthy();
    expect(await screen.findByText('De emoji laden niet.')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    expect(await screen.findByText('kies 😀')).toBeTruthy();
  });

  it('closes on Escape without a reaction and hands focus back to its button', async () => {
    const { calls } = setup([r('🔥', ['u2'])], fakePicker());
    const button = screen.getByRole('button', { name: 'Reactie toevoegen' });
    fireEvent.click(button);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(document.activeElement).toBe(button);
    expect(calls.add).not.toHaveBeenCalled();
  });
});

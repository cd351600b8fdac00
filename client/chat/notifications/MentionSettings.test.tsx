import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { me } from '@jabberden/contract/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PlatformKind, RuntimeMode } from '../../core/bridge/host.ts';
import { sessionStore } from '../../core/session/index.ts';
import { MentionSettings } from './MentionSettings.tsx';
import { createMentionNotifier, type MentionDeps } from './notifier.ts';

/** A notifier whose preference read and notification wait until the test lets them go. */
function controlled(
  opts: { stored?: boolean; permission?: 'granted' | 'denied' | 'unknown' } = {},
) {
  let releaseRead: () => void = () => {};
  let answerNotify: (shown: boolean) => void = () => {};
  const deps: MentionDeps = {
    readPreference: () => new Promise((r) => (releaseRead = () => r(opts.stored ?? false))),
    writePreference: vi.fn(),
    notify: vi.fn(() => new Promise<boolean>((r) => (answerNotify = r))),
    permission: async () => opts.permission ?? 'granted',
    authorName: () => null,
    channelName: () => null,
    open: () => {},
    logFailure: () => {},
  };
  return {
    notifier: createMentionNotifier(deps),
    deps,
    release: () => act(async () => releaseRead()),
    answer: (shown: boolean) => act(async () => answerNotify(shown)),
  };
}

const linux = { mode: 'host' as RuntimeMode, platform: 'other' as PlatformKind };
const theSwitch = () => screen.getByRole('switch', { name: 'Melding bij een vermelding' });

afterEach(() => sessionStore.setState({ auth: { phase: 'signedOut' } } as never));

describe('the section', () => {
  it("describes the switch with the member's own @username, or 'je naam'", () => {
    sessionStore.setState({
      auth: { phase: 'signedIn', token: 't', me: me('u1', { username: 'anna' }) },
    });
    const { unmount } = render(<MentionSettings notifier={controlled().notifier} where={linux} />);
    expect(screen.getByRole('heading', { name: 'Als iemand je noemt' })).toBeTruthy();
    expect(theSwitch().getAttribute('aria-describedby')).toBeTruthy();
    expect(screen.getByText(/@anna schrijft in een kanaal/).textContent).toBe(
      'Een melding van je systeem als iemand @anna schrijft in een kanaal dat je niet open hebt. Alleen op deze computer.',
    );
    unmount();
    sessionStore.setState({ auth: { phase: 'signedOut' } } as never);
    render(<MentionSettings notifier={controlled().notifier} where={linux} />);
    expect(screen.getByText(/als iemand je naam schrijft/)).toBeTruthy();
  });

  it('keeps the switch disabled until the preference is read and while the test notification is on its way', async () => {
    const c = controlled();
    render(<MentionSettings notifier={c.notifier} where={linux} />);
    expect((theSwitch() as HTMLButtonElement).disabled).toBe(true);
    await c.release();
    expect((theSwitch() as HTMLButtonElement).disabled).toBe(false);
    expect(theSwitch().getAttribute('aria-checked')).toBe('false');

    fireEvent.click(theSwitch());
    await waitFor(() => expect((theSwitch() as HTMLButtonElement).disabled).toBe(true));
    expect(c.deps.notify).toHaveBeenCalledWith(
      'Meldingen staan aan',
      'Zo ziet het eruit als iemand je noemt terwijl je ergens anders bent.',
      undefined,
    );
    await c.answer(true);
    expect((theSwitch() as HTMLButtonElement).disabled).toBe(false);
    expect(theSwitch().getAttribute('aria-checked')).toBe('true');
    expect(c.deps.writePreference).toHaveBeenCalledWith(true);
  });

  it('warns with the way out when the test notification could not be shown, and stops warning when switched off', async () => {
    const c = controlled();
    render(<MentionSettings notifier={c.notifier} where={{ mode: 'host', platform: 'windows' }} />);
    await c.release();
    fireEvent.click(theSwitch());
    await c.answer(false);
    expect(theSwitch().getAttribute('aria-checked')).toBe('false');
    expect(screen.getByRole('alert').textContent).toBe(
      'Je systeem houdt de meldingen van Jabberden tegen. Zet ze aan bij Instellingen › Systeem › Meldingen › Jabberden, en zet de schakelaar dan weer aan.',
    );
  });

  it.each<[RuntimeMode, PlatformKind, string]>([
    [
      'host',
      'macos',
      'Zet ze aan bij Systeeminstellingen › Meldingen › Jabberden, en zet de schakelaar dan weer aan.',
    ],
    [
      'browser',
      'windows',
      'Sta ze toe via het slotje naast het adres in je browser, en zet de schakelaar dan weer aan.',
    ],
    [
      'host',
      'other',
      'Zorg dat je bureaublad meldingen kan tonen, en zet de schakelaar dan weer aan.',
    ],
  ])(
    'on opening, with the preference on and no permission (%s, %s), warns that they are held back now',
    async (mode, platform, way) => {
      const c = controlled({ stored: true, permission: 'unknown' });
      render(<MentionSettings notifier={c.notifier} where={{ mode, platform }} />);
      await c.release();
      await waitFor(() => expect(screen.getByRole('alert')).toBeTruthy());
      expect(screen.getByRole('alert').textContent).toBe(
        `Je systeem houdt de meldingen van Jabberden nu tegen, dus je ziet ze niet. ${way}`,
      );
      fireEvent.click(theSwitch());
      await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
      expect(c.deps.writePreference).toHaveBeenCalledWith(false);
    },
  );
});

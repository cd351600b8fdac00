import { channel, me, meta } from '@jabberden/contract/testing';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import { channelsStore } from '../../core/stores/index.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { VoiceController } from '../controller.ts';
import { EFFECT_IDS, readStoredVoice, type EffectId } from '../settings.ts';
import { VoiceUiContext, type VoiceUi } from './context.tsx';
import { EffectSettings } from './EffectChoice.tsx';
import { RoomCard } from './RoomCard.tsx';

let controller: VoiceController;
let ui: VoiceUi;
const wrapper = ({ children }: { children: ReactNode }) => (
  <VoiceUiContext.Provider value={ui}>{children}</VoiceUiContext.Provider>
);
const effectNow = () => controller.store.getState().settings.effect;
const setEffect = (effect: EffectId) =>
  act(() => controller.store.setState((s) => ({ settings: { ...s.settings, effect } })));

beforeEach(() => {
  controller = new VoiceController();
  ui = {
    controller,
    addMeter: () => () => {},
    where: { isHost: false, platform: 'other' },
    canChooseOutput: () => true,
  };
  sessionStore.setState({
    auth: { phase: 'signedIn', token: 't', me: me('me') },
    meta: meta({ features: { youtubeSearch: false, spotifyClientId: null, voice: true } }),
  });
  channelsStore.setState({ channels: { c1: channel('c1', { name: 'algemeen' }) } });
  uiStore.setState({ openChannelId: 'c1', roomLayout: 'current' });
  act(() =>
    controller.store.setState({
      connection: { phase: 'connected', channelId: 'c1', quality: 'good' },
    }),
  );
});

afterEach(() => {
  sessionStore.setState({ auth: { phase: 'signedOut', notice: null }, meta: null });
});

describe('the effect menu in the voice strip', () => {
  it.each(['current', 'classic'] as const)(
    'in the %s layout: "Stemeffect" while off, the effect named and pressed while on',
    (layout) => {
      act(() => uiStore.setState({ roomLayout: layout }));
      render(<RoomCard />, { wrapper });
      const off = screen.getByRole('button', { name: 'Stemeffect' });
      expect(off.getAttribute('aria-pressed')).toBe('false');
      expect(off.title).toBe('Stemeffecten');
      setEffect('dronken');
      const on = screen.getByRole('button', { name: 'Stemeffect: Aangeschoten' });
      expect(on.getAttribute('aria-pressed')).toBe('true');
      expect(on.textContent).toContain('Stemeffect Aangeschoten staat aan');
      // The label shows beside the icon outside the classic layout only.
      expect(on.textContent!.replace('Stemeffect Aangeschoten staat aan', '')).toBe(
        layout === 'classic' ? '' : 'Aangeschoten',
      );
    },
  );

  it('lists every effect in order under "Stemeffect" and changes the setting', () => {
    render(<RoomCard />, { wrapper });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Stemeffect' }), { key: 'Enter' });
    const menu = screen.getByRole('menu');
    expect(within(menu).getByText('Stemeffect')).toBeTruthy();
    const items = within(menu).getAllByRole('menuitemradio');
    expect(items.map((i) => i.textContent!.trim())).toEqual([
      'Gewoon',
      'Helium',
      'Reus',
      'Geit',
      'Robot',
      'Portofoon',
      'Telefoon',
      'Megafoon',
      'Kathedraal',
      'Echo',
      'Aangeschoten',
    ]);
    expect(items[0]!.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(within(menu).getByRole('menuitemradio', { name: 'Megafoon' }));
    expect(effectNow()).toBe('megafoon');
  });

  it('is not there before the room is connected', () => {
    act(() => controller.store.setState({ connection: { phase: 'joining', channelId: 'c1' } }));
    render(<RoomCard />, { wrapper });
    expect(screen.queryByRole('button', { name: /^Stemeffect/ })).toBeNull();
  });
});

describe('the effect cards in the settings', () => {
  it('show each effect with its hint, the chosen one checked, and change the setting', () => {
    render(<EffectSettings />, { wrapper });
    const section = screen.getByRole('region', { name: 'Stemeffect' });
    expect(section.textContent).toContain(
      'Iedereen in de kamer hoort het, tot je het weer uitzet. Gewoon praten blijft ook leuk.',
    );
    const cards = within(section).getAllByRole('radio');
    expect(cards).toHaveLength(EFFECT_IDS.length);
    expect(within(section).getByRole('radio', { name: /Geit/ }).textContent).toContain(
      'Mèèèh: een blatende triller',
    );
    fireEvent.click(within(section).getByRole('radio', { name: /Kathedraal/ }));
    expect(effectNow()).toBe('kathedraal');
    expect(
      within(section)
        .getByRole('radio', { name: /Kathedraal/ })
        .getAttribute('aria-checked'),
    ).toBe('true');
    expect(within(section).getByRole('switch', { name: 'Hoor jezelf' })).toBeTruthy();
  });
});

describe('the stored effect', () => {
  it.each([
    { stored: 'echo', read: 'echo' },
    { stored: 'vocoder', read: 'none' },
    { stored: 7, read: 'none' },
    { stored: undefined, read: 'none' },
  ])('$stored loads as $read', ({ stored, read }) => {
    expect(readStoredVoice({ effect: stored }).effect).toBe(read);
  });
});

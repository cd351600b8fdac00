import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { VoiceController } from '../controller.ts';
import { VoiceUiContext, type VoiceUi } from './context.tsx';
import { VoiceSettings } from './VoiceSettings.tsx';

let controller: VoiceController;
let ui: VoiceUi;
let canRoute = true;
const wrapper = ({ children }: { children: ReactNode }) => (
  <VoiceUiContext.Provider value={ui}>{children}</VoiceUiContext.Provider>
);

const settings = () => controller.store.getState().settings;
const labelled = {
  inputs: [
    { id: 'mic-a', label: 'Headset' },
    { id: 'mic-b', label: 'Webcam' },
  ],
  outputs: [{ id: 'out-a', label: 'Speakers' }],
  labelled: true,
};
const section = (name: string) => screen.getByRole('region', { name });

beforeEach(() => {
  controller = new VoiceController();
  canRoute = true;
  ui = {
    controller,
    addMeter: () => () => {},
    where: { isHost: false, platform: 'windows' },
    canChooseOutput: () => canRoute,
  };
});

describe('microphone', () => {
  it('waits for permission before naming devices, and asks with the test button', () => {
    render(<VoiceSettings />, { wrapper });
    const mic = section('Microfoon');
    const input = within(mic).getByRole('combobox', { name: 'Invoer' }) as HTMLSelectElement;
    expect(input.disabled).toBe(true);
    expect(input.textContent).toBe('Nog geen toegang tot je microfoon');
    expect(within(mic).getByText(/Je ziet de namen van je microfoons pas/)).toBeTruthy();
    fireEvent.click(within(mic).getByRole('button', { name: 'Toestaan en testen' }));
    expect(controller.store.getState().testing).toBe(true);
    expect(within(mic).getByRole('button', { name: 'Stop de test' })).toBeTruthy();
  });

  it('stores the chosen device, and the default as null', () => {
    act(() => controller.store.setState({ devices: labelled }));
    render(<VoiceSettings />, { wrapper });
    const input = within(section('Microfoon')).getByRole('combobox', { name: 'Invoer' });
    fireEvent.change(input, { target: { value: 'mic-b' } });
    expect(settings().inputDeviceId).toBe('mic-b');
    fireEvent.change(input, { target: { value: '' } });
    expect(settings().inputDeviceId).toBeNull();
  });

  it('warns when the chosen microphone is gone and names it in the list', () => {
    act(() =>
      controller.store.setState({
        devices: labelled,
        settings: { ...settings(), inputDeviceId: 'mic-gone' },
      }),
    );
    render(<VoiceSettings />, { wrapper });
    const mic = section('Microfoon');
    expect(
      within(mic).getByRole('option', { name: 'Je gekozen microfoon (niet aangesloten)' }),
    ).toBeTruthy();
    expect(
      within(mic).getByText(/Je praat nu via de standaardmicrofoon; sluit je hem weer aan/),
    ).toBeTruthy();
  });

  it('shows the capture’s own fallback before the list can tell', () => {
    vi.spyOn(controller, 'micFellBack').mockReturnValue(true);
    act(() =>
      controller.store.setState({
        mic: { state: 'on' },
        settings: { ...settings(), inputDeviceId: 'mic-gone' },
      }),
    );
    render(<VoiceSettings />, { wrapper });
    expect(
      within(section('Microfoon')).getByText(
        /Je praat nu via de standaardmicrofoon; sluit je hem weer aan/,
      ),
    ).toBeTruthy();
  });

  it.each([
    [
      'denied',
      'Jabberden mag je microfoon niet gebruiken',
      'Zet onder Instellingen › Privacy en beveiliging',
    ],
    ['missing', 'Geen microfoon gevonden', 'Sluit er een aan'],
  ] as const)('shows the %s problem with its title and body', (problem, title, body) => {
    ui.where = { isHost: true, platform: 'windows' };
    act(() => controller.store.setState({ mic: { state: 'error', problem } }));
    render(<VoiceSettings />, { wrapper });
    const alert = within(section('Microfoon')).getByRole('alert');
    expect(alert.textContent).toContain(title);
    expect(alert.textContent).toContain(body);
  });

  it('shows the level with the test running', () => {
    act(() =>
      controller.store.setState({ devices: labelled, testing: true, mic: { state: 'on' } }),
    );
    render(<VoiceSettings />, { wrapper });
    expect(
      within(section('Microfoon')).getByText('Praat even om je instellingen te testen.'),
    ).toBeTruthy();
  });

  it('ends the test and hear-yourself when the panel goes', () => {
    act(() => controller.store.setState({ testing: true, monitor: true }));
    const view = render(<VoiceSettings />, { wrapper });
    view.unmount();
    expect(controller.store.getState()).toMatchObject({ testing: false, monitor: false });
  });
});

describe('hear yourself', () => {
  it('switches the monitor, and stays on and fixed during the test', () => {
    render(<VoiceSettings />, { wrapper });
    const section_ = section('Stemeffect');
    const toggle = within(section_).getByRole('switch', { name: 'Hoor jezelf' });
    fireEvent.click(toggle);
    expect(controller.store.getState().monitor).toBe(true);
    fireEvent.click(toggle);
    expect(controller.store.getState().monitor).toBe(false);

    act(() => controller.store.setState({ testing: true }));
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(section_.textContent).toContain('Dit staat automatisch aan tijdens de microfoontest.');
    fireEvent.click(toggle);
    expect(controller.store.getState().monitor).toBe(false);
  });
});

describe('output', () => {
  it('chooses a device where the engine can route', () => {
    act(() => controller.store.setState({ devices: labelled }));
    render(<VoiceSettings />, { wrapper });
    fireEvent.change(within(section('Uitvoer')).getByRole('combobox', { name: 'Uitvoer' }), {
      target: { value: 'out-a' },
    });
    expect(settings().outputDeviceId).toBe('out-a');
  });

  it('only explains where it cannot', () => {
    canRoute = false;
    render(<VoiceSettings />, { wrapper });
    const out = section('Uitvoer');
    expect(within(out).queryByRole('combobox')).toBeNull();
    expect(out.textContent).toContain(
      'Jabberden speelt af via het standaardgeluid van je systeem.',
    );
  });
});

describe('quality and noise suppression', () => {
  it('changes the noise filter of the chosen quality only', () => {
    render(<VoiceSettings />, { wrapper });
    fireEvent.click(within(section('Geluidskwaliteit')).getByRole('radio', { name: /Studio/ }));
    expect(settings().quality).toBe('studio');
    const noise = section('Ruisonderdrukking');
    // Studio starts without a filter.
    expect(within(noise).getByRole('radio', { name: /Uit/ }).getAttribute('aria-checked')).toBe(
      'true',
    );
    fireEvent.click(within(noise).getByRole('radio', { name: /Standaard/ }));
    expect(settings().noiseSuppression).toEqual({ spraak: 'rnnoise', studio: 'speex', max: 'off' });
  });
});

describe('activation and sensitivity', () => {
  it('takes the slider’s ends and ignores what lies outside', () => {
    render(<VoiceSettings />, { wrapper });
    const slider = within(section('Wanneer de groep je hoort')).getByRole('slider', {
      name: 'Gevoeligheid',
    });
    expect(slider.getAttribute('aria-valuetext')).toBe('\u221248\u00a0dB');
    fireEvent.change(slider, { target: { value: '-70' } });
    expect(settings().sensitivityDb).toBe(-70);
    fireEvent.change(slider, { target: { value: '-10' } });
    expect(settings().sensitivityDb).toBe(-10);
    const update = vi.spyOn(controller, 'update');
    // A range input clamps by itself; a value past it must not reach the settings either way.
    fireEvent.change(slider, { target: { value: '-5' } });
    for (const [part] of update.mock.calls) expect(part.sensitivityDb).toBeLessThanOrEqual(-10);
  });

  it('shows the push-to-talk key control instead with "Push-to-talk"', () => {
    render(<VoiceSettings />, { wrapper });
    const group = section('Wanneer de groep je hoort');
    fireEvent.click(within(group).getByRole('radio', { name: /Push-to-talk/ }));
    expect(settings().activation).toBe('ptt');
    expect(within(group).queryByRole('slider')).toBeNull();
    expect(within(group).getByText('Zonder toets hoort niemand je. Kies er een.')).toBeTruthy();

    const key = within(group).getByRole('button', { name: /Push-to-talk-toets/ });
    fireEvent.click(key);
    expect(key.textContent).toBe('Druk op een toets…');
    fireEvent.keyDown(key, { key: 'Control', code: 'ControlLeft', ctrlKey: true });
    expect(key.textContent).toBe('Druk op een toets…');
    fireEvent.keyDown(key, { key: 'F13', code: 'F13' });
    expect(settings().shortcuts.pushToTalk).toBe('F13');
    expect(within(group).queryByText('Zonder toets hoort niemand je. Kies er een.')).toBeNull();
  });
});

describe('shortcuts', () => {
  it('captures, clears and reports a key the host could not take', () => {
    render(<VoiceSettings />, { wrapper });
    const group = section('Sneltoetsen');
    expect(group.textContent).toContain(
      'In de browser werken sneltoetsen alleen zolang dit venster de focus heeft.',
    );
    const key = within(group).getByRole('button', { name: /Microfoon aan of uit/ });
    fireEvent.click(key);
    fireEvent.keyDown(key, { key: 'm', code: 'KeyM', ctrlKey: true });
    expect(settings().shortcuts.toggleMute).toBe('Ctrl+KeyM');
    expect(settings().shortcuts.toggleDeafen).toBeNull();

    act(() =>
      controller.store.setState({
        shortcuts: { pushToTalk: true, toggleMute: false, toggleDeafen: true },
      }),
    );
    expect(group.textContent).toContain('Die toets kan Jabberden niet vastpakken');

    fireEvent.click(
      within(group).getByRole('button', { name: 'Microfoon aan of uit: toets wissen' }),
    );
    expect(settings().shortcuts.toggleMute).toBeNull();
  });

  it('clears with Backspace and keeps the key with Escape', async () => {
    act(() =>
      controller.store.setState({
        settings: {
          ...settings(),
          shortcuts: { pushToTalk: null, toggleMute: null, toggleDeafen: 'F9' },
        },
      }),
    );
    render(<VoiceSettings />, { wrapper });
    const key = within(section('Sneltoetsen')).getByRole('button', {
      name: /Geluid aan of uit F9/,
    });
    fireEvent.click(key);
    fireEvent.keyDown(key, { key: 'Escape', code: 'Escape' });
    expect(settings().shortcuts.toggleDeafen).toBe('F9');
    fireEvent.keyUp(key, { key: 'Escape', code: 'Escape' });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    fireEvent.click(key);
    fireEvent.keyDown(key, { key: 'Backspace', code: 'Backspace' });
    expect(settings().shortcuts.toggleDeafen).toBeNull();
  });

  it('does not start again on the click that follows a capture by Space', () => {
    render(<VoiceSettings />, { wrapper });
    const key = within(section('Sneltoetsen')).getByRole('button', {
      name: /Microfoon aan of uit/,
    });
    fireEvent.click(key);
    fireEvent.keyDown(key, { key: ' ', code: 'Space' });
    fireEvent.keyUp(key, { key: ' ', code: 'Space' });
    fireEvent.click(key);
    expect(settings().shortcuts.toggleMute).toBe('Space');
    expect(key.getAttribute('aria-pressed')).toBe('false');
  });
});

describe('what the microphone section shows below the choice', () => {
  const below = () => section('Microfoon');
  it.each([
    [
      'a problem before the fallback warning',
      { mic: { state: 'error', problem: 'busy' }, chosen: 'mic-gone' },
      'Je microfoon is bezet',
      /standaardmicrofoon; sluit je hem/,
    ],
    [
      'the fallback warning before the level',
      { mic: { state: 'on' }, chosen: 'mic-gone', testing: true },
      'Je gekozen microfoon is niet aangesloten.',
      /Praat even/,
    ],
    [
      'the level in a room without the test',
      { mic: { state: 'on' }, phase: 'connected' },
      'Dit is wat je microfoon nu hoort.',
      /Je ziet de namen/,
    ],
  ] as const)('%s', (_, state, shown, hidden) => {
    const s = state as {
      mic: { state: 'on' } | { state: 'error'; problem: 'busy' };
      chosen?: string;
      testing?: boolean;
      phase?: 'connected';
    };
    act(() =>
      controller.store.setState({
        devices: labelled,
        mic: s.mic,
        testing: s.testing ?? false,
        settings: { ...settings(), inputDeviceId: s.chosen ?? null },
        ...(s.phase
          ? { connection: { phase: s.phase, channelId: 'c1', quality: 'unknown' as const } }
          : {}),
      }),
    );
    render(<VoiceSettings />, { wrapper });
    expect(below().textContent).toContain(shown);
    expect(below().textContent).not.toMatch(hidden);
  });

  it('shows no level outside a room while the test is off', () => {
    act(() => controller.store.setState({ devices: labelled, mic: { state: 'on' } }));
    render(<VoiceSettings />, { wrapper });
    expect(within(below()).queryByRole('img', { name: 'Microfoonniveau' })).toBeNull();
  });

  it('names the test button by whether the names are known, and marks it busy while starting', () => {
    render(<VoiceSettings />, { wrapper });
    expect(within(below()).getByRole('button', { name: 'Toestaan en testen' })).toBeTruthy();
    act(() => controller.store.setState({ devices: labelled }));
    expect(within(below()).getByRole('button', { name: 'Test je microfoon' })).toBeTruthy();
    act(() => controller.store.setState({ testing: true, mic: { state: 'starting' } }));
    const stop = within(below()).getByRole('button', { name: 'Stop de test' });
    expect(stop.getAttribute('aria-busy')).toBe('true');
    act(() => controller.store.setState({ mic: { state: 'on' } }));
    expect(stop.getAttribute('aria-busy')).toBeNull();
  });
});

describe('the output before the names are known', () => {
  it('is disabled with its placeholder', () => {
    render(<VoiceSettings />, { wrapper });
    const out = within(section('Uitvoer')).getByRole('combobox', {
      name: 'Uitvoer',
    }) as HTMLSelectElement;
    expect(out.disabled).toBe(true);
    expect(out.textContent).toBe('Geef eerst je microfoon toegang');
  });

  it('explains the Mac’s own sound menu where it cannot route', () => {
    canRoute = false;
    ui.where = { isHost: true, platform: 'macos' };
    render(<VoiceSettings />, { wrapper });
    expect(section('Uitvoer').textContent).toContain('via het geluidsmenu in de menubalk');
  });
});

describe('the sensitivity meter', () => {
  it('spans the slider’s range with its mark at the threshold, and follows the slider', () => {
    const meters: Array<{ el: HTMLElement; options: Record<string, unknown> }> = [];
    ui.addMeter = (el, options) => {
      const entry = { el, options: { ...options } };
      meters.push(entry);
      return () => meters.splice(meters.indexOf(entry), 1);
    };
    render(<VoiceSettings />, { wrapper });
    const group = section('Wanneer de groep je hoort');
    const inGroup = () => meters.filter((m) => group.contains(m.el));
    expect(inGroup()).toEqual([
      {
        el: expect.anything(),
        options: { kind: 'input', floorDb: -70, ceilingDb: -10, thresholdDb: -48 },
      },
    ]);
    const mark = group.querySelector<HTMLElement>('.voice-meter-threshold')!;
    expect(mark.style.left).toBe(`${(22 / 60) * 100}%`);

    fireEvent.change(within(group).getByRole('slider', { name: 'Gevoeligheid' }), {
      target: { value: '-10' },
    });
    expect(inGroup().map((m) => m.options.thresholdDb)).toEqual([-10]);
    expect(mark.style.left).toBe('100%');
  });

  it.each([
    [{ state: 'on' } as const, 'Zodra de balk groen wordt, hoort de groep je.'],
    [{ state: 'off' } as const, 'Start de test hierboven om te zien waar je stem uitkomt.'],
  ])('tells what to do with the microphone %j', (mic, text) => {
    act(() => controller.store.setState({ mic }));
    render(<VoiceSettings />, { wrapper });
    expect(section('Wanneer de groep je hoort').textContent).toContain(text);
  });
});

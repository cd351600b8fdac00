import { render, screen } from '@testing-library/react';
import type { ComponentType } from 'react';
import { describe, expect, it } from 'vitest';
import { MODULE_KEYS, modules } from './registry.tsx';

describe('feature registry', () => {
  it('has the six modules, each with a Background', () => {
    expect(MODULE_KEYS).toEqual(['chat', 'voice', 'stage', 'soundboard', 'library', 'settings']);
    for (const key of MODULE_KEYS) expect(typeof modules[key].Background).toBe('function');
  });

  it.each([
    [
      'voice settings',
      modules.voice.VoiceSettings,
      'Audio laden',
      'Hier kies je je microfoon, je uitvoer en je sneltoetsen.',
    ],
    ['library panel', modules.library.Panel, 'Bibliotheek laden', 'Bibliotheek'],
    [
      'linked services',
      modules.library.ConnectionsSettings,
      'Koppelingen laden',
      'Hier koppel je straks je eigen Spotify.',
    ],
    ['soundboard', modules.soundboard.Section, 'Soundboard laden', 'Soundboard'],
    ['stage', modules.stage.Stage, 'Podium laden', 'Podium'],
  ] as Array<[string, ComponentType<{ channelId: string }>, string, string]>)(
    'the %s shows its busy placeholder until it has loaded',
    async (_name, Screen, label, loaded) => {
      render(<Screen channelId="c1" />);
      const placeholder = screen.getByRole('status', { name: label });
      expect(placeholder.getAttribute('aria-busy')).toBe('true');
      expect(await screen.findByText(loaded, { selector: '.pending > p' })).toBeTruthy();
      expect(screen.queryByRole('status', { name: label })).toBeNull();
    },
  );

  it('stands a plain grey block in for the stage details', () => {
    const { container } = render(<modules.stage.Details channelId="c1" tab="queue" />);
    expect(container.querySelector('.placeholder-block')).not.toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  // The settings frame heads every section; a section's stand-in has no title of its own.
  it.each([
    ['audio', () => <modules.voice.VoiceSettings />],
    ['connections', () => <modules.library.ConnectionsSettings />],
    ['notifications', () => <modules.settings.Settings section="notifications" />],
    ['app', () => <modules.settings.Settings section="app" />],
  ])('the %s section stands in without a title of its own', async (_name, Screen) => {
    const { container } = render(<Screen />);
    await screen.findByText(/^Hier /, { selector: '.pending-text' });
    expect(container.querySelector('.pending-title')).toBeNull();
  });
});

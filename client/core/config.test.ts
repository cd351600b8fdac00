import { describe, expect, it } from 'vitest';
import { buildSettings } from '../tooling/constants.ts';
import { BUILD_SETTINGS, CLIENT_VERSION, resolveServiceOrigin } from './config.ts';

describe('build constants', () => {
  it('carry the version and the settings as build.env gives them', () => {
    const settings = buildSettings();
    expect(CLIENT_VERSION).toBe(settings.JABBERDEN_VERSION);
    expect(BUILD_SETTINGS).toEqual(settings);
    expect(BUILD_SETTINGS.JABBERDEN_SERVICE_ORIGIN).toMatch(/^https?:\/\//);
  });
});

describe('service origin', () => {
  const page = { protocol: 'https:', origin: 'https://praat.example.nl' };
  it.each([
    ['inside the host', { hostServiceOrigin: 'https://host.example.nl' }, page, false, 'https://host.example.nl'],
    ['served by the service', { hostServiceOrigin: null }, page, false, 'https://praat.example.nl'],
    ['from a file', { hostServiceOrigin: null }, { protocol: 'file:', origin: 'null' }, false, BUILD_SETTINGS.JABBERDEN_SERVICE_ORIGIN],
    ['from the development server', { hostServiceOrigin: null }, page, true, BUILD_SETTINGS.JABBERDEN_SERVICE_ORIGIN],
  ])('%s', (_name, bridge, location, dev, origin) => {
    expect(resolveServiceOrigin(bridge, location, dev)).toBe(origin);
  });
});

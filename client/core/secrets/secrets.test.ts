import { describe, expect, it, vi } from 'vitest';
import { createSecrets } from './secrets.ts';

function hostBridge(store = new Map<string, string>()) {
  const invoke = vi.fn(async (cmd: string, args: object = {}) => {
    const { key, value } = args as { key: string; value?: string };
    if (cmd === 'secret_get') return store.get(key) ?? null;
    if (cmd === 'secret_set') return void store.set(key, value ?? '');
    if (cmd === 'secret_delete') return void store.delete(key);
    throw new Error(`unexpected ${cmd}`);
  });
  return { isHost: true, invoke, store };
}

const browserBridge = () => ({ isHost: false, invoke: vi.fn(async () => null) });

describe('secrets', () => {
  it.each(['Session.Token', '', 'a'.repeat(65), 'met spatie', 'sessie/token'])(
    'refuses the key %j before anything is sent',
    async (key) => {
      for (const bridge of [hostBridge(), browserBridge()]) {
        const secrets = createSecrets(bridge);
        await expect(secrets.get(key)).rejects.toThrow(`Ongeldige sleutelnaam: ${key}`);
        await expect(secrets.set(key, 'x')).rejects.toThrow(`Ongeldige sleutelnaam: ${key}`);
        await expect(secrets.delete(key)).rejects.toThrow(`Ongeldige sleutelnaam: ${key}`);
        expect(bridge.invoke).not.toHaveBeenCalled();
      }
      expect(localStorage.length).toBe(0);
    },
  );

  it('uses the host commands inside the host', async () => {
    const bridge = hostBridge();
    const secrets = createSecrets(bridge);
    await expect(secrets.get('session.token')).resolves.toBeNull();
    await secrets.set('session.token', 'tok');
    await expect(secrets.get('session.token')).resolves.toBe('tok');
    await secrets.delete('session.token');
    expect(bridge.invoke.mock.calls).toEqual([
      ['secret_get', { key: 'session.token' }],
      ['secret_set', { key: 'session.token', value: 'tok' }],
      ['secret_get', { key: 'session.token' }],
      ['secret_delete', { key: 'session.token' }],
    ]);
    expect(localStorage.length).toBe(0);
  });

  it('passes host failures to the caller', async () => {
    const secrets = createSecrets({
      isHost: true,
      invoke: async () => {
        throw new Error('De sleutelhanger gaf geen antwoord. Mèh.');
      },
    });
    await expect(secrets.get('session.token')).rejects.toThrow('De sleutelhanger gaf geen antwoord. Mèh.');
  });

  it('moves a legacy browser secret on first read', async () => {
    localStorage.setItem('pellow.secret.session.token', 'oud');
    const secrets = createSecrets(browserBridge());
    await expect(secrets.get('session.token')).resolves.toBe('oud');
    expect(localStorage.getItem('jabberden.secret.session.token')).toBe('oud');
    expect(localStorage.getItem('pellow.secret.session.token')).toBeNull();
  });

  it('prefers the new item, and set and delete clear the legacy one', async () => {
    const secrets = createSecrets(browserBridge());
    localStorage.setItem('pellow.secret.spotify.me', 'oud');
    localStorage.setItem('jabberden.secret.spotify.me', 'nieuw');
    await expect(secrets.get('spotify.me')).resolves.toBe('nieuw');
    await secrets.set('spotify.me', 'nieuwer');
    expect(localStorage.getItem('pellow.secret.spotify.me')).toBeNull();
    localStorage.setItem('pellow.secret.spotify.me', 'weer oud');
    await secrets.delete('spotify.me');
    expect(localStorage.length).toBe(0);
    await expect(secrets.get('spotify.me')).resolves.toBeNull();
  });

  it('reads a broken storage as nothing but reports a failed write', async () => {
    const secrets = createSecrets(browserBridge());
    const get = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    const set = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    await expect(secrets.get('session.token')).resolves.toBeNull();
    await expect(secrets.set('session.token', 'x')).rejects.toThrow('QuotaExceededError');
    await expect(secrets.delete('session.token')).resolves.toBeUndefined();
    get.mockRestore();
    set.mockRestore();
  });
});

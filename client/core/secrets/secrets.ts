import type { Bridge } from '../bridge/index.ts';
import { readStrict, removeLocal, writeStrict } from '../storage/local.ts';

const KEY_RULE = /^[a-z0-9._-]{1,64}$/;

export interface Secrets {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
}

function checkKey(key: string): void {
  if (!KEY_RULE.test(key)) throw new Error(`Ongeldige sleutelnaam: ${key}`);
}

const itemOf = (key: string) => `jabberden.secret.${key}`;

/**
 * The one way to keep a secret: the host's credential store inside the
 * desktop host, page local storage in a browser.
 */
export function createSecrets(bridge: Pick<Bridge, 'isHost' | 'invoke'>): Secrets {
  return {
    async get(key) {
      checkKey(key);
      if (bridge.isHost) {
        const value = await bridge.invoke('secret_get', { key });
        return typeof value === 'string' ? value : null;
      }
      try {
        return readStrict(itemOf(key));
      } catch {
        return null;
      }
    },
    async set(key, value) {
      checkKey(key);
      if (bridge.isHost) {
        await bridge.invoke('secret_set', { key, value });
        return;
      }
      writeStrict(itemOf(key), value);
    },
    async delete(key) {
      checkKey(key);
      if (bridge.isHost) {
        await bridge.invoke('secret_delete', { key });
        return;
      }
      removeLocal(itemOf(key));
    },
  };
}

import type { GatewayEvent, User } from '@jabberden/contract';
import { me } from '@jabberden/contract/testing';
import { describe, expect, it, vi } from 'vitest';
import { changeUser, type UserChangeDeps } from './userChange.ts';

const anna = me('u1', {
  username: 'anna',
  displayName: 'Anna',
  createdAt: 0,
  email: 'anna@example.nl',
});

function fakeGateway() {
  const handlers = new Set<(e: GatewayEvent) => void>();
  const apply = vi.fn<(user: User) => void>();
  const deps: UserChangeDeps = {
    gateway: () => ({
      onAny: (h) => {
        handlers.add(h);
        return () => handlers.delete(h);
      },
    }),
    apply,
  };
  const emit = (e: GatewayEvent) => handlers.forEach((h) => h(e));
  return { deps, apply, emit, handlers };
}

describe('changing an account', () => {
  it('applies the returned user, without e-mail, when no event came', async () => {
    const { deps, apply, handlers } = fakeGateway();
    const out = await changeUser('u1', async () => ({ ...anna, displayName: 'Annie' }), deps);
    expect(out.email).toBe('anna@example.nl');
    expect(apply).toHaveBeenCalledTimes(1);
    expect(apply.mock.calls[0]![0]).not.toHaveProperty('email');
    expect(apply.mock.calls[0]![0].displayName).toBe('Annie');
    expect(handlers.size).toBe(0);
  });

  it('leaves it to the gateway when its event came during the call', async () => {
    const { deps, apply, emit } = fakeGateway();
    await changeUser(
      'u1',
      async () => {
        emit({ type: 'user.updated', user: { ...anna, displayName: 'Annie' } });
        return anna;
      },
      deps,
    );
    expect(apply).not.toHaveBeenCalled();
  });

  it('is not fooled by an event about someone else', async () => {
    const { deps, apply, emit } = fakeGateway();
    await changeUser(
      'u1',
      async () => {
        emit({ type: 'user.updated', user: { ...anna, id: 'u2' } });
        emit({
          type: 'presence.updated',
          presence: { userId: 'u1', online: true, lastSeenAt: null },
        });
        return anna;
      },
      deps,
    );
    expect(apply).toHaveBeenCalledTimes(1);
  });

  it('applies nothing and stops watching when the call fails', async () => {
    const { deps, apply, handlers } = fakeGateway();
    await expect(changeUser('u1', () => Promise.reject(new Error('nee')), deps)).rejects.toThrow(
      'nee',
    );
    expect(apply).not.toHaveBeenCalled();
    expect(handlers.size).toBe(0);
  });
});

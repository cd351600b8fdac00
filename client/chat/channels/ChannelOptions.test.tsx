import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Channel, Role } from '@jabberden/contract';
import { channel, me } from '@jabberden/contract/testing';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionStore } from '../../core/session/index.ts';
import type { ChannelActionDeps } from './actions.ts';
import { ChannelOptions } from './ChannelOptions.tsx';
import type { MoveDeps } from './move.ts';

const list: Record<string, Channel> = {
  a: channel('a', { name: 'algemeen', position: 0 }),
  b: channel('b', { name: 'bios', position: 1 }),
};

function signIn(role: Role) {
  sessionStore.setState({ auth: { phase: 'signedIn', token: 'tok', me: me('u1', { role }) } });
}

function fakes(reorder: () => Promise<unknown>) {
  let channels = { ...list };
  const moves: MoveDeps = {
    channels: () => channels,
    applyOrder: (ids) => {
      channels = { ...channels };
      ids.forEach((id, position) => (channels[id] = { ...channels[id]!, position }));
    },
    putChannel: (c) => (channels = { ...channels, [c.id]: c }),
    reorder: vi.fn(reorder),
    onOrderNews: () => () => {},
    toastError: vi.fn(),
  };
  const actions = {
    create: vi.fn(),
    update: vi.fn(),
    remove: vi.fn(() => Promise.resolve()),
    putChannel: vi.fn(),
    forgetChannel: vi.fn(),
    openChannelId: () => 'b',
    goHome: vi.fn(),
    toastSuccess: vi.fn(),
    toastError: vi.fn(),
    failureText: String,
  } satisfies ChannelActionDeps;
  return { moves, actions, positions: () => Object.values(channels).map((c) => [c.id, c.position]) };
}

/** An entry as the list draws it: the options button inside, the context menu around. */
function Entry(props: Omit<Parameters<typeof ChannelOptions>[0], 'withButton' | 'children'>) {
  return (
    <ChannelOptions {...props} withButton>
      {(button) => (
        <span data-testid="entry">
          <a href="#/c/b">bios</a>
          {button}
        </span>
      )}
    </ChannelOptions>
  );
}

const openMenu = () => fireEvent.keyDown(screen.getByRole('button', { name: 'Opties van bios' }), { key: 'Enter' });

beforeEach(() => signIn('admin'));

describe('the options of the open channel', () => {
  it('offers a member who created nothing no menu at all', () => {
    signIn('member');
    const { moves, actions } = fakes(() => Promise.resolve());
    render(<Entry channel={list.b!} orderedIds={['a', 'b']} horizontal={false} moves={moves} actions={actions} />);
    expect(screen.queryByRole('button', { name: 'Opties van bios' })).toBeNull();
  });

  it.each([
    [false, 'Omhoog', 'Omlaag'],
    [true, 'Naar links', 'Naar rechts'],
  ])('horizontal %s: %s moves at once, %s is disabled at the end', (horizontal, up, down) => {
    const { moves, actions, positions } = fakes(() => new Promise(() => {}));
    render(<Entry channel={list.b!} orderedIds={['a', 'b']} horizontal={horizontal} moves={moves} actions={actions} />);
    openMenu();
    expect(screen.getByRole('menuitem', { name: down }).getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(screen.getByRole('menuitem', { name: up }));
    expect(moves.reorder).toHaveBeenCalledWith(['b', 'a']);
    expect(positions()).toEqual([['a', 1], ['b', 0]]);
  });

  it('puts the order back and tells the failure when the service refuses the move', async () => {
    const refusal = new Error('nee');
    const { moves, actions, positions } = fakes(() => Promise.reject(refusal));
    render(<Entry channel={list.b!} orderedIds={['a', 'b']} horizontal={false} moves={moves} actions={actions} />);
    openMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Omhoog' }));
    await waitFor(() => expect(moves.toastError).toHaveBeenCalledWith(refusal));
    expect(positions()).toEqual([['a', 0], ['b', 1]]);
  });

  it('deletes after the confirmation, with its texts', async () => {
    const { moves, actions } = fakes(() => Promise.resolve());
    render(<Entry channel={list.b!} orderedIds={['a', 'b']} horizontal={false} moves={moves} actions={actions} />);
    openMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Verwijderen' }));
    const dialog = await screen.findByRole('dialog', { name: '#bios verwijderen?' });
    expect(dialog.textContent).toContain('Dat is niet terug te draaien.');
    expect(actions.remove).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(actions.toastSuccess).toHaveBeenCalledWith('#bios is verwijderd'));
    expect(actions.remove).toHaveBeenCalledWith('b');
    expect(actions.goHome).toHaveBeenCalled();
  });
});

describe('the context menu of an entry', () => {
  it('offers the same options as the button, for any entry', async () => {
    const { moves, actions, positions } = fakes(() => new Promise(() => {}));
    render(
      <ChannelOptions channel={list.b!} orderedIds={['a', 'b']} horizontal={false} withButton={false} moves={moves} actions={actions}>
        {(button) => <span data-testid="entry">bios{button}</span>}
      </ChannelOptions>,
    );
    expect(screen.queryByRole('button', { name: 'Opties van bios' })).toBeNull();
    fireEvent.contextMenu(screen.getByTestId('entry'));
    const menu = await screen.findByRole('menu', { name: 'Opties van bios' });
    expect([...menu.querySelectorAll('[role=menuitem]')].map((i) => i.textContent)).toEqual([
      'Naam en onderwerp',
      'Omhoog',
      'Omlaag',
      'Verwijderen',
    ]);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Omhoog' }));
    expect(positions()).toEqual([['a', 1], ['b', 0]]);
  });

  it('is not there for a member who may do nothing with the channel', () => {
    signIn('member');
    const { moves, actions } = fakes(() => Promise.resolve());
    render(
      <ChannelOptions channel={list.b!} orderedIds={['a', 'b']} horizontal={false} withButton={false} moves={moves} actions={actions}>
        {() => <span data-testid="entry">bios</span>}
      </ChannelOptions>,
    );
    fireEvent.contextMenu(screen.getByTestId('entry'));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

import { render, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { bridge } from '../bridge/index.ts';
import { sessionStore } from '../session/index.ts';
import { me, meta } from '@jabberden/contract/testing';
import { Root } from './Root.tsx';

// The shell is a chunk of its own. In this file it has not been loaded yet, as on a fresh
// start: a signed-in first render shows the splash and announces itself at once.
it('announces the first screen with the splash while the shell loads, then shows the shell', async () => {
  const ready = vi.spyOn(bridge, 'announceReady');
  sessionStore.setState({
    auth: { phase: 'signedIn', token: 'tok', me: me('u1') },
    outdated: null,
    meta: meta(),
  });
  render(<Root />);
  expect(document.querySelector('.splash')).not.toBeNull();
  expect(ready).toHaveBeenCalledTimes(1);

  // Loading the chunk for the first time in this process transforms all of it: be patient.
  expect(await screen.findByRole('button', { name: 'Instellingen' }, { timeout: 10_000 })).toBeTruthy();
  expect(document.querySelector('.splash')).toBeNull();
  expect(ready).toHaveBeenCalledTimes(1);
});

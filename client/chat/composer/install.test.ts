import type { Message } from '@jabberden/contract';
import { me, message, snapshot } from '@jabberden/contract/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clientFailure } from '../../core/api/errors.ts';
import { api } from '../../core/api/index.ts';
import { sessionStore } from '../../core/session/index.ts';
import { coreStores } from '../../core/stores/index.ts';
import { history } from '../history/index.ts';
import { draftKey } from './drafts.ts';
import { drafts, installComposer } from './install.ts';
import { discardSend, outbox, retrySend } from './outbox.ts';

// The page's outbox and drafts as the gateway dispatch and sign-out reach them.

vi.mock('../../core/api/index.ts', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core/api/index.ts')>()),
  api: vi.fn(),
}));

const apiMock = vi.mocked(api) as unknown as ReturnType<typeof vi.fn>;
const flush = () => new Promise((r) => setTimeout(r, 0));
const hooks = () => coreStores().find((s) => s.name === 'chat.composer')!;
const creates = () => apiMock.mock.calls.filter(([route]) => route === 'messages.create');

let uploadSignals: AbortSignal[] = [];

beforeEach(() => {
  uploadSignals = [];
  apiMock.mockReset();
  apiMock.mockImplementation(
    (route: string, _input: unknown, options?: { signal?: AbortSignal }) => {
      if (route === 'files.upload') {
        uploadSignals.push(options!.signal!);
        return new Promise(() => {});
      }
      return Promise.reject(clientFailure('network'));
    },
  );
  installComposer();
  sessionStore.setState({ auth: { phase: 'signedIn', token: 't', me: me('u1') } });
});
afterEach(() => {
  for (const store of coreStores()) store.reset();
  history.reset();
  sessionStore.setState({ auth: { phase: 'signedOut', notice: null } });
});

describe('the composer on the page', () => {
  it('sends an offline failure again on the next ready, once', async () => {
    const sent = outbox.send({ channelId: 'c1', content: 'hallo', replyTo: null, uploads: [] });
    await flush();
    expect(history.pendingOf('c1')[0]).toMatchObject({ status: 'failed', offline: true });

    let answer!: (m: Message) => void;
    apiMock.mockImplementation(() => new Promise((r) => (answer = r)));
    hooks().applyReady!(snapshot());
    hooks().applyReady!(snapshot());
    await flush();
    expect(creates()).toHaveLength(2);
    expect(creates()[1]![1]).toMatchObject({
      params: { id: 'c1' },
      body: { content: 'hallo', nonce: sent.nonce },
    });
    answer(message('m1', 'c1', 'u1', { nonce: sent.nonce }));
    await flush();
    expect(history.pendingOf('c1')[0]).toMatchObject({ status: 'sent' });
  });

  it('retries and discards through the names the timeline uses', async () => {
    const sent = outbox.send({ channelId: 'c1', content: 'hallo', replyTo: null, uploads: [] });
    await flush();
    retrySend(sent.nonce);
    await flush();
    expect(creates()).toHaveLength(2);
    discardSend(sent.nonce);
    expect(history.pendingOf('c1')).toEqual([]);
  });

  it('at sign-out stops every upload and forgets the drafts, kept ones too', () => {
    vi.useFakeTimers();
    try {
      drafts.setText('c1', 'nog niet af');
      drafts.attach('c1', [new File(['x'], 'a.txt')]);
      vi.advanceTimersByTime(1000);
      expect(localStorage.getItem(draftKey('u1'))).not.toBeNull();
      for (const store of coreStores()) store.reset();
      expect(uploadSignals.map((s) => s.aborted)).toEqual([true]);
      expect(drafts.draftOf('c1').text).toBe('');
      expect(localStorage.getItem(draftKey('u1'))).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

import type { Attachment, Message } from '@jabberden/contract';
import { attachment, message } from '@jabberden/contract/testing';
import { describe, expect, it, vi } from 'vitest';
import { ApiError, failureText } from '../../core/api/index.ts';
import { clientFailure } from '../../core/api/errors.ts';
import { createHistoryStore } from '../history/index.ts';
import { isOfflineFailure } from './outbox.ts';
import { createOutbox } from './sending.ts';
import { createUploadQueue, type UploadHandle } from './uploads.ts';

// The outbox on a real history, with `files.upload` and `messages.create` by hand.
function setup() {
  let nonces = 0;
  const history = createHistoryStore<UploadHandle>({
    fetchPage: () => new Promise(() => {}),
    dropAfterMs: 1000,
    newNonce: () => `n${++nonces}`,
  });
  const uploads: {
    name: string;
    resolve: (a: Attachment) => void;
    reject: (e: unknown) => void;
  }[] = [];
  const queue = createUploadQueue({
    upload: (file, _progress, signal) =>
      new Promise((resolve, reject) => {
        uploads.push({ name: file.name, resolve, reject });
        signal.addEventListener('abort', () => reject(new Error('aborted')));
      }),
    errorText: failureText,
  });
  const answers: ((m: Message) => void)[] = [];
  const failures: ((e: unknown) => void)[] = [];
  const create = vi.fn(
    (_channelId: string, _body: unknown) =>
      new Promise<Message>((resolve, reject) => {
        answers.push(resolve);
        failures.push(reject);
      }),
  );
  const outbox = createOutbox({
    history,
    create,
    errorText: failureText,
    isOffline: isOfflineFailure,
  });
  const entry = (nonce = 'n1') => history.pendingOf('c1').find((p) => p.nonce === nonce);
  return { history, queue, uploads, create, answers, failures, outbox, entry };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const file = (name: string) => new File(['x'], name);
const sendText = (s: ReturnType<typeof setup>, content: string, uploads: UploadHandle[] = []) =>
  s.outbox.send({ channelId: 'c1', content, replyTo: null, uploads });

describe('sending', () => {
  it('waits for its files and sends their ids in attach order, with empty content when only files go', async () => {
    const s = setup();
    const handles = [s.queue.add(file('a')), s.queue.add(file('b'))];
    sendText(s, '', handles);
    expect(s.entry()).toMatchObject({ status: 'sending', content: '' });
    s.uploads[1]!.resolve(attachment('f-b'));
    await flush();
    expect(s.create).not.toHaveBeenCalled();
    s.uploads[0]!.resolve(attachment('f-a'));
    await flush();
    expect(s.create).toHaveBeenCalledWith('c1', {
      content: '',
      attachmentIds: ['f-a', 'f-b'],
      nonce: 'n1',
    });
    const stored = message('m9', 'c1', 'u1', { nonce: 'n1' });
    s.answers[0]!(stored);
    await flush();
    expect(s.entry()).toMatchObject({ status: 'sent', stored });
  });

  it('names the answered message', async () => {
    const s = setup();
    s.outbox.send({
      channelId: 'c1',
      content: 'ja',
      replyTo: { id: 'm1', authorId: 'u2', excerpt: 'vraag', deleted: false },
      uploads: [],
    });
    await flush();
    expect(s.create.mock.calls[0]![1]).toMatchObject({ replyToId: 'm1', nonce: 'n1' });
  });

  it('fails offline without a connection and goes again by itself on the next ready; the event settles it', async () => {
    const s = setup();
    sendText(s, 'hallo');
    await flush();
    s.failures[0]!(clientFailure('network'));
    await flush();
    expect(s.entry()).toMatchObject({
      status: 'failed',
      offline: true,
      error: clientFailure('network').message,
    });

    void s.outbox.resendOffline();
    await flush();
    expect(s.create).toHaveBeenCalledTimes(2);
    expect(s.entry()).toMatchObject({ status: 'sending', offline: false, error: null });

    s.history.apply({
      type: 'message.created',
      message: message('m5', 'c1', 'u1', { content: 'hallo', nonce: 'n1' }),
    });
    expect(s.entry()).toBeUndefined();
  });

  it.each([
    ['timeout', clientFailure('timeout'), true],
    ['unavailable', clientFailure('unavailable'), true],
    ['a refusal', new ApiError('forbidden', 'Dat mag niet.', 403), false],
    ['something else', new Error('kapot'), false],
  ])('a failure by %s (%s) counts as offline: %s', async (_, error, offline) => {
    const s = setup();
    sendText(s, 'hallo');
    await flush();
    s.failures[0]!(error);
    await flush();
    expect(s.entry()).toMatchObject({ status: 'failed', offline, error: failureText(error) });
    void s.outbox.resendOffline();
    await flush();
    expect(s.create).toHaveBeenCalledTimes(offline ? 2 : 1);
  });

  it('sends a failed entry again once, however often retry is pressed', async () => {
    const s = setup();
    sendText(s, 'hallo');
    await flush();
    s.failures[0]!(new ApiError('internal', 'Stuk.', 500));
    await flush();
    void s.outbox.retry('n1');
    void s.outbox.retry('n1');
    void s.outbox.resendOffline();
    await flush();
    expect(s.create).toHaveBeenCalledTimes(2);
  });

  it('does nothing on retry of an entry that did not fail', async () => {
    const s = setup();
    sendText(s, 'hallo');
    await flush();
    await s.outbox.retry('n1');
    await s.outbox.retry('onbekend');
    expect(s.create).toHaveBeenCalledTimes(1);
  });

  it('never sends a discarded entry, and stops its uploads', async () => {
    const s = setup();
    const h = s.queue.add(file('a'));
    sendText(s, 'met bestand', [h]);
    s.outbox.discard('n1');
    expect(s.entry()).toBeUndefined();
    await flush();
    expect(s.create).not.toHaveBeenCalled();
    expect(s.queue.counts()).toEqual({ running: 0, waiting: 0 });
  });

  it("fails with the upload's error on a second upload failure, and tries the file again on retry", async () => {
    const s = setup();
    const h = s.queue.add(file('a'));
    s.uploads[0]!.reject(new ApiError('payload_too_large', 'Te groot.', 413));
    await flush();
    expect(h.state).toBe('failed');
    sendText(s, 'kijk', [h]);
    await flush();
    expect(s.uploads).toHaveLength(2); // sending tried the failed upload again
    s.uploads[1]!.reject(new ApiError('payload_too_large', 'Nog steeds te groot.', 413));
    await flush();
    expect(s.entry()).toMatchObject({
      status: 'failed',
      error: 'Nog steeds te groot.',
      offline: false,
    });
    expect(s.create).not.toHaveBeenCalled();

    void s.outbox.retry('n1');
    await flush();
    s.uploads[2]!.resolve(attachment('f1'));
    await flush();
    expect(s.create).toHaveBeenCalledTimes(1);
  });

  it('keeps several sends in flight at once, each waiting for its own files', async () => {
    const s = setup();
    const h = s.queue.add(file('a'));
    sendText(s, 'eerst', [h]);
    sendText(s, 'dan');
    await flush();
    expect(s.create).toHaveBeenCalledTimes(1);
    expect(s.create.mock.calls[0]![1]).toMatchObject({ content: 'dan', nonce: 'n2' });
    expect(s.history.pendingOf('c1').map((p) => p.nonce)).toEqual(['n1', 'n2']);
  });
});

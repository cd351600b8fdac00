import { attachment } from '@jabberden/contract/testing';
import type { Attachment } from '@jabberden/contract';
import { describe, expect, it } from 'vitest';
import { createUploadQueue, UploadAborted, type UploadProgress } from './uploads.ts';

// A hand-driven `files.upload`: each call waits until the test settles it.
function fakeService() {
  const calls: {
    file: File;
    progress: (p: UploadProgress) => void;
    signal: AbortSignal;
    resolve: (a: Attachment) => void;
    reject: (e: unknown) => void;
  }[] = [];
  const queue = createUploadQueue({
    upload: (file, progress, signal) =>
      new Promise<Attachment>((resolve, reject) => {
        calls.push({ file, progress, signal, resolve, reject });
        signal.addEventListener('abort', () => reject(new Error('aborted')));
      }),
    errorText: (e) => (e instanceof Error ? e.message : 'fout'),
  });
  return { queue, calls };
}

const file = (name: string, size = 100) => new File(['x'.repeat(size)], name);
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('the upload queue', () => {
  it('runs three at once across every caller; the fourth waits and starts when one ends', async () => {
    const { queue, calls } = fakeService();
    const handles = ['a', 'b', 'c', 'd', 'e'].map((n) => queue.add(file(n)));
    expect(handles.map((h) => h.state)).toEqual([
      'uploading',
      'uploading',
      'uploading',
      'waiting',
      'waiting',
    ]);
    expect(calls.map((c) => c.file.name)).toEqual(['a', 'b', 'c']);

    calls[1]!.reject(new Error('Stuk.'));
    await flush();
    // A failure frees its slot too; the waiting ones go in arrival order.
    expect(handles[1]!.state).toBe('failed');
    expect(calls.map((c) => c.file.name)).toEqual(['a', 'b', 'c', 'd']);
    expect(handles[4]!.state).toBe('waiting');

    calls[0]!.resolve(attachment('f-a'));
    await flush();
    expect(handles[0]).toMatchObject({ state: 'done', progress: 1 });
    expect(handles[0]!.result?.id).toBe('f-a');
    expect(calls.map((c) => c.file.name)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('reports progress by the total, or by the file size when the total is missing, capped at 1', () => {
    const { queue, calls } = fakeService();
    const h = queue.add(file('a', 200));
    const seen: number[] = [];
    h.subscribe(() => seen.push(h.progress));
    calls[0]!.progress({ loaded: 50, total: 100 });
    calls[0]!.progress({ loaded: 150, total: null });
    calls[0]!.progress({ loaded: 900, total: null });
    expect(seen).toEqual([0.5, 0.75, 1]);
  });

  it('shows the failure message on the handle', async () => {
    const { queue, calls } = fakeService();
    const h = queue.add(file('a'));
    calls[0]!.reject(new Error('Te groot.'));
    await flush();
    expect(h).toMatchObject({ state: 'failed', error: 'Te groot.' });
  });

  it('aborts a running upload on removal without reporting a failure, and frees the slot', async () => {
    const { queue, calls } = fakeService();
    const handles = ['a', 'b', 'c', 'd'].map((n) => queue.add(file(n)));
    const waiter = handles[0]!.ensure();
    handles[0]!.abort();
    expect(calls[0]!.signal.aborted).toBe(true);
    await expect(waiter).rejects.toBeInstanceOf(UploadAborted);
    expect(handles[0]!.state).not.toBe('failed');
    expect(handles[0]!.error).toBeNull();
    expect(calls.map((c) => c.file.name)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('takes a waiting upload out of the line when it is removed', async () => {
    const { queue, calls } = fakeService();
    const handles = ['a', 'b', 'c', 'd', 'e'].map((n) => queue.add(file(n)));
    handles[3]!.abort();
    calls[0]!.resolve(attachment('f-a'));
    await flush();
    expect(calls.map((c) => c.file.name)).toEqual(['a', 'b', 'c', 'e']);
    expect(queue.counts()).toEqual({ running: 3, waiting: 0 });
  });

  describe('ensure', () => {
    it('gives the result of a finished upload without uploading again', async () => {
      const { queue, calls } = fakeService();
      const h = queue.add(file('a'));
      calls[0]!.resolve(attachment('f1'));
      await flush();
      await expect(h.ensure()).resolves.toMatchObject({ id: 'f1' });
      expect(calls).toHaveLength(1);
    });

    it('joins a running upload', async () => {
      const { queue, calls } = fakeService();
      const h = queue.add(file('a'));
      const a = h.ensure();
      const b = h.ensure();
      calls[0]!.resolve(attachment('f1'));
      await expect(Promise.all([a, b])).resolves.toHaveLength(2);
      expect(calls).toHaveLength(1);
    });

    it('starts a failed upload again, and a second failure reaches the caller', async () => {
      const { queue, calls } = fakeService();
      const h = queue.add(file('a'));
      calls[0]!.reject(new Error('Eerste.'));
      await flush();
      const again = h.ensure();
      expect(h.state).toBe('uploading');
      expect(h.error).toBeNull();
      expect(calls).toHaveLength(2);
      calls[1]!.reject(new Error('Tweede.'));
      await expect(again).rejects.toThrow('Tweede.');
      expect(h).toMatchObject({ state: 'failed', error: 'Tweede.' });
    });
  });

  it('stops every upload at sign-out', () => {
    const { queue, calls } = fakeService();
    ['a', 'b', 'c', 'd'].map((n) => queue.add(file(n)));
    queue.abortAll();
    expect(calls.every((c) => c.signal.aborted)).toBe(true);
    expect(queue.counts()).toEqual({ running: 0, waiting: 0 });
  });
});

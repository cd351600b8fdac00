import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApi } from './client.ts';
import { ApiError } from './errors.ts';
import * as f from '@jabberden/contract/testing';

// A stand-in for the browser's XMLHttpRequest: the test drives upload progress
// and the answer by hand, on fake timers.
class FakeXhr {
  static last: FakeXhr | null = null;
  method = '';
  url = '';
  headers: Record<string, string> = {};
  body: FormData | null = null;
  status = 0;
  responseText = '';
  withCredentials = true;
  aborted = false;
  upload: { onprogress: ((e: ProgressEvent) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  ontimeout: (() => void) | null = null;

  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: FormData) {
    this.body = body;
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }
  progress(loaded: number, total: number | null) {
    this.upload.onprogress?.({
      loaded,
      total: total ?? 0,
      lengthComputable: total !== null,
    } as ProgressEvent);
  }
  respond(status: number, body: unknown) {
    this.status = status;
    this.responseText = JSON.stringify(body);
    this.onload?.();
  }
}

const attachment = f.attachment('f1', {
  kind: 'file',
  name: 'a.txt',
  mime: 'text/plain',
  size: 3,
  width: null,
  height: null,
});

const upload = () =>
  createApi(
    { baseUrl: () => 'https://svc.example', token: () => 'tok' },
    { XMLHttpRequest: FakeXhr as unknown as typeof XMLHttpRequest },
  );

const outcome = (p: Promise<unknown>) =>
  p.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );

beforeEach(() => {
  vi.useFakeTimers();
  FakeXhr.last = null;
});
afterEach(() => vi.useRealTimers());

describe('multipart uploads', () => {
  it('builds the form from fields and files, skipping empty ones, and sends the token', async () => {
    const call = outcome(
      upload()('sounds.create', {
        params: { id: 'b1' },
        fields: { name: 'Toeter', emoji: null, volume: 0.5 } as never,
        files: { file: new Blob(['abc'], { type: 'audio/ogg' }) },
      }),
    );
    const xhr = FakeXhr.last!;
    expect(xhr.method).toBe('POST');
    expect(xhr.url).toBe('https://svc.example/api/soundboards/b1/sounds');
    expect(xhr.headers).toEqual({ Accept: 'application/json', Authorization: 'Bearer tok' });
    expect(xhr.withCredentials).toBe(false);
    const form = xhr.body!;
    expect([...form.keys()]).toEqual(['name', 'volume', 'file']);
    expect(form.get('volume')).toBe('0.5');
    expect(form.get('file')).toBeInstanceOf(Blob);
    xhr.respond(500, { error: { code: 'internal', message: 'Stuk.' } });
    expect(((await call) as { error: ApiError }).error).toMatchObject({
      code: 'internal',
      message: 'Stuk.',
      status: 500,
    });
  });

  it('keeps going for five minutes of steady progress, reporting each step', async () => {
    const seen: { loaded: number; total: number | null }[] = [];
    const call = outcome(
      upload()(
        'files.upload',
        { files: { file: new Blob(['x']) } },
        { onUploadProgress: (p) => seen.push(p) },
      ),
    );
    const xhr = FakeXhr.last!;
    for (let s = 1; s <= 10; s++) {
      await vi.advanceTimersByTimeAsync(30_000);
      xhr.progress(s * 100, s === 10 ? null : 1000);
    }
    expect(seen).toHaveLength(10);
    expect(seen[0]).toEqual({ loaded: 100, total: 1000 });
    expect(seen[9]).toEqual({ loaded: 1000, total: null });
    expect(xhr.aborted).toBe(false);
    xhr.respond(200, attachment);
    expect(await call).toEqual({ value: attachment });
  });

  it('times out after 60 s without progress', async () => {
    const call = outcome(upload()('files.upload', { files: { file: new Blob(['x']) } }));
    const xhr = FakeXhr.last!;
    await vi.advanceTimersByTimeAsync(20_000);
    xhr.progress(10, 100);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(xhr.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(xhr.aborted).toBe(true);
    const { error } = (await call) as { error: ApiError };
    expect(error).toMatchObject({ code: 'timeout', status: 0 });
  });

  it('takes its idle limit from the call options and tells cancelling apart', async () => {
    const quick = outcome(
      upload()('files.upload', { files: { file: new Blob(['x']) } }, { timeoutMs: 500 }),
    );
    await vi.advanceTimersByTimeAsync(500);
    expect(((await quick) as { error: ApiError }).error.code).toBe('timeout');

    const controller = new AbortController();
    const cancelled = outcome(
      upload()('files.upload', { files: { file: new Blob(['x']) } }, { signal: controller.signal }),
    );
    const xhr = FakeXhr.last!;
    controller.abort();
    expect(xhr.aborted).toBe(true);
    expect(((await cancelled) as { error: ApiError }).error).toMatchObject({
      code: 'cancelled',
      message: 'Afgebroken.',
    });

    const failed = outcome(upload()('files.upload', { files: { file: new Blob(['x']) } }));
    FakeXhr.last!.onerror?.();
    expect(((await failed) as { error: ApiError }).error.code).toBe('network');
  });
});

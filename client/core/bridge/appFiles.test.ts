import { describe, expect, it } from 'vitest';
import { readAppFile, readAppJson, type FileRequest } from './appFiles.ts';

/** A request that ends as given once sent, and notes what it was asked. */
function request(end: { status: number; body?: unknown } | 'error') {
  const asked: string[] = [];
  const make = (): FileRequest => {
    const r: FileRequest & { status: number; response: unknown } = {
      responseType: '',
      status: 0,
      response: null,
      onload: null,
      onerror: null,
      open: (method, url) => void asked.push(`${method} ${url}`),
      send: () =>
        queueMicrotask(() => {
          if (end === 'error') return r.onerror?.();
          r.status = end.status;
          r.response = end.body ?? null;
          r.onload?.();
        }),
    };
    return r;
  };
  return { make, asked };
}

const bytes = (text: string) => new TextEncoder().encode(text).buffer as ArrayBuffer;

describe('reading the client’s own files', () => {
  it('gives the bytes of a file that is there, asked as bytes', async () => {
    const { make, asked } = request({ status: 200, body: bytes('\0asm') });
    const got = await readAppFile('jabberden-app://localhost/assets/dsp.wasm', make);
    expect(new Uint8Array(got)).toEqual(new Uint8Array([0, 97, 115, 109]));
    expect(asked).toEqual(['GET jabberden-app://localhost/assets/dsp.wasm']);
  });

  it.each([
    ['a missing file', { status: 404 }, 'x.wasm: 404'],
    ['an answer without bytes', { status: 200, body: 'text' }, 'x.wasm: 200'],
    ['a request that fails', 'error' as const, 'x.wasm: not readable'],
  ])('fails on %s, naming the file', async (_name, end, message) => {
    await expect(readAppFile('x.wasm', request(end).make)).rejects.toThrow(message);
  });

  it('parses a JSON file, and fails on one that is not JSON', async () => {
    await expect(
      readAppJson('n.json', request({ status: 200, body: bytes('{"a":[1]}') }).make),
    ).resolves.toEqual({
      a: [1],
    });
    await expect(
      readAppJson('n.json', request({ status: 200, body: bytes('{') }).make),
    ).rejects.toThrow(SyntaxError);
  });
});

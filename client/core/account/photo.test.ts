import { describe, expect, it, vi } from 'vitest';
import {
  centreSquare,
  checkPhotoFile,
  PHOTO_MESSAGES as M,
  preparePhoto,
  type DrawContext,
  type PhotoDeps,
} from './photo.ts';

/** A file of a claimed size without allocating it. */
function fileOf(type: string, size = 1000, name = 'foto'): File {
  const file = new File(['x'], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

function fakeDeps(width: number, height: number, over: Partial<PhotoDeps> = {}) {
  const draws: unknown[][] = [];
  const ctx: DrawContext = {
    imageSmoothingEnabled: false,
    imageSmoothingQuality: 'low',
    drawImage: (...args: unknown[]) => void draws.push(args),
  };
  const sides: number[] = [];
  const encoded: Array<[string, number]> = [];
  const release = vi.fn();
  const deps: PhotoDeps = {
    decode: vi.fn(async () => ({ width, height, source: {} as CanvasImageSource, release })),
    surface: (side) => {
      sides.push(side);
      return {
        context: ctx,
        encode: async (type, quality) => {
          encoded.push([type, quality]);
          return new Blob(['png'], { type });
        },
      };
    },
    ...over,
  };
  return { deps, draws, sides, encoded, ctx, release };
}

describe('photo checks before reading', () => {
  it.each([
    ['a text file', 'text/plain', 10, M.notImage],
    ['no type at all', '', 10, M.notImage],
    ['one byte over 40 MiB', 'image/jpeg', 41_943_041, M.tooLarge(40)],
    ['exactly 40 MiB', 'image/jpeg', 41_943_040, null],
    ['60 MiB', 'image/png', 62_914_560, 'Die foto is 60 MB. Kies er een onder de 40 MB.'],
  ] as const)('%s', (_name, type, size, message) => {
    expect(checkPhotoFile({ type, size })).toBe(message);
  });

  it('does not read a refused file', async () => {
    const { deps } = fakeDeps(10, 10);
    expect(await preparePhoto(fileOf('image/jpeg', 41_943_041), deps)).toEqual({
      ok: false,
      message: M.tooLarge(40),
    });
    expect(deps.decode).not.toHaveBeenCalled();
  });
});

describe('the centred square', () => {
  it.each([
    [3000, 2000, { side: 2000, left: 500, top: 0, out: 512 }],
    [300, 200, { side: 200, left: 50, top: 0, out: 200 }],
    [201, 300, { side: 201, left: 0, top: 49, out: 201 }],
    [512, 512, { side: 512, left: 0, top: 0, out: 512 }],
  ] as const)('%i × %i', (w, h, square) => {
    expect(centreSquare(w, h)).toEqual(square);
  });

  it('draws a 3000 × 2000 photo into a 512 square with high-quality smoothing, as JPEG', async () => {
    const { deps, draws, sides, encoded, ctx, release } = fakeDeps(3000, 2000);
    const result = await preparePhoto(fileOf('image/jpeg'), deps);
    expect(result.ok && result.file.name).toBe('avatar.jpg');
    expect(result.ok && result.file.type).toBe('image/jpeg');
    expect(sides).toEqual([512]);
    expect(draws).toEqual([[expect.anything(), 500, 0, 2000, 2000, 0, 0, 512, 512]]);
    expect(ctx.imageSmoothingQuality).toBe('high');
    expect(encoded).toEqual([['image/jpeg', 0.9]]);
    expect(release).toHaveBeenCalled();
  });

  it.each(['image/png', 'image/gif', 'image/webp', 'image/svg+xml'])(
    'keeps %s as PNG',
    async (type) => {
      const { deps, encoded } = fakeDeps(300, 200);
      const result = await preparePhoto(fileOf(type), deps);
      expect(result.ok && result.file.name).toBe('avatar.png');
      expect(encoded[0]?.[0]).toBe('image/png');
    },
  );
});

describe('photo failures', () => {
  it('tells an unreadable image apart', async () => {
    const { deps } = fakeDeps(1, 1, { decode: () => Promise.reject(new Error('bad')) });
    expect(await preparePhoto(fileOf('image/jpeg'), deps)).toEqual({
      ok: false,
      message: M.undecodable,
    });
  });

  it.each([
    ['no surface', { surface: () => null }],
    ['no drawing context', { surface: () => ({ context: null, encode: async () => new Blob() }) }],
  ])('%s: the computer could not shrink it', async (_name, over) => {
    const { deps } = fakeDeps(100, 100, over as Partial<PhotoDeps>);
    expect(await preparePhoto(fileOf('image/jpeg'), deps)).toEqual({
      ok: false,
      message: M.noSurface,
    });
  });

  it('an encoder that gives nothing: the computer could not shrink it', async () => {
    const base = fakeDeps(100, 100);
    const deps: PhotoDeps = {
      ...base.deps,
      surface: () => ({ context: base.ctx, encode: async () => null }),
    };
    expect(await preparePhoto(fileOf('image/jpeg'), deps)).toEqual({
      ok: false,
      message: M.noSurface,
    });
  });

  it('anything else: try another', async () => {
    const base = fakeDeps(100, 100);
    base.ctx.drawImage = () => {
      throw new Error('tainted');
    };
    expect(await preparePhoto(fileOf('image/jpeg'), base.deps)).toEqual({
      ok: false,
      message: M.other,
    });
  });
});

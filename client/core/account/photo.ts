// Account photos are made small in the browser before upload: the largest
// centred square, at most 512 pixels, PNG for images that may be transparent.

const PHOTO_MAX_BYTES = 41_943_040;
const PHOTO_MAX_SIDE = 512;
const PHOTO_QUALITY = 0.9;

export const PHOTO_MESSAGES = {
  notImage: 'Dat is geen foto of plaatje. Kies een JPG, PNG of iets dergelijks.',
  tooLarge: (mb: number) => `Die foto is ${mb} MB. Kies er een onder de 40 MB.`,
  undecodable: 'Deze foto kan Jabberden niet openen. Probeer een JPG of PNG.',
  noSurface: 'Je computer kon de foto niet verkleinen. Probeer het nog eens.',
  other: 'Die foto lukte niet. Probeer een andere.',
} as const;

const KEEPS_PNG = new Set(['image/png', 'image/gif', 'image/webp', 'image/svg+xml']);

function outputFormat(inputType: string): {
  type: 'image/png' | 'image/jpeg';
  name: string;
} {
  return KEEPS_PNG.has(inputType.toLowerCase())
    ? { type: 'image/png', name: 'avatar.png' }
    : { type: 'image/jpeg', name: 'avatar.jpg' };
}

/** The largest centred square of a width × height image and the side it is drawn at. */
export function centreSquare(width: number, height: number) {
  const side = Math.min(width, height);
  return {
    side,
    left: Math.floor((width - side) / 2),
    top: Math.floor((height - side) / 2),
    out: Math.min(PHOTO_MAX_SIDE, side),
  };
}

/** Refusals that need no reading of the file. */
export function checkPhotoFile(file: Pick<Blob, 'type' | 'size'>): string | null {
  if (!file.type.startsWith('image/')) return PHOTO_MESSAGES.notImage;
  if (file.size > PHOTO_MAX_BYTES)
    return PHOTO_MESSAGES.tooLarge(Math.round(file.size / 1_048_576));
  return null;
}

interface DecodedImage {
  width: number;
  height: number;
  source: CanvasImageSource;
  release?: () => void;
}

export interface DrawContext {
  imageSmoothingEnabled: boolean;
  imageSmoothingQuality: ImageSmoothingQuality;
  drawImage(
    image: CanvasImageSource,
    sx: number,
    sy: number,
    sw: number,
    sh: number,
    dx: number,
    dy: number,
    dw: number,
    dh: number,
  ): void;
}

interface DrawSurface {
  context: DrawContext | null;
  encode(type: string, quality: number): Promise<Blob | null>;
}

export interface PhotoDeps {
  /** Decodes with the stored orientation applied; rejects when the image cannot be read. */
  decode(file: Blob): Promise<DecodedImage>;
  /** A square drawing surface, or null when the computer offers none. */
  surface(side: number): DrawSurface | null;
}

class NoSurface extends Error {}
class Undecodable extends Error {}

type PreparedPhoto = { ok: true; file: File } | { ok: false; message: string };

export async function preparePhoto(
  file: File,
  deps: PhotoDeps = browserPhotoDeps,
): Promise<PreparedPhoto> {
  const refused = checkPhotoFile(file);
  if (refused) return { ok: false, message: refused };
  let image: DecodedImage | null = null;
  try {
    image = await deps.decode(file).catch((cause: unknown) => {
      throw new Undecodable(String(cause));
    });
    if (!(image.width > 0 && image.height > 0)) throw new Undecodable('empty image');
    const { side, left, top, out } = centreSquare(image.width, image.height);
    const surface = deps.surface(out);
    if (!surface?.context) throw new NoSurface();
    const ctx = surface.context;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(image.source, left, top, side, side, 0, 0, out, out);
    const format = outputFormat(file.type);
    const blob = await surface.encode(format.type, PHOTO_QUALITY).catch(() => null);
    if (!blob) throw new NoSurface();
    return { ok: true, file: new File([blob], format.name, { type: format.type }) };
  } catch (error) {
    if (error instanceof Undecodable) return { ok: false, message: PHOTO_MESSAGES.undecodable };
    if (error instanceof NoSurface) return { ok: false, message: PHOTO_MESSAGES.noSurface };
    return { ok: false, message: PHOTO_MESSAGES.other };
  } finally {
    image?.release?.();
  }
}

function decodeWithElement(file: Blob): Promise<DecodedImage> {
  const url = URL.createObjectURL(file);
  const img = new Image();
  img.decoding = 'async';
  img.src = url;
  return img.decode().then(
    () => ({
      width: img.naturalWidth,
      height: img.naturalHeight,
      source: img,
      release: () => URL.revokeObjectURL(url),
    }),
    (error: unknown) => {
      URL.revokeObjectURL(url);
      throw error;
    },
  );
}

/** The browser's own decoder and canvas. Image bitmaps cannot read SVG, so those go through an image element. */
const browserPhotoDeps: PhotoDeps = {
  async decode(file) {
    if (typeof createImageBitmap === 'function' && file.type !== 'image/svg+xml') {
      try {
        const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
        return {
          width: bitmap.width,
          height: bitmap.height,
          source: bitmap,
          release: () => bitmap.close(),
        };
      } catch {
        // some formats only the image element reads
      }
    }
    return decodeWithElement(file);
  },
  surface(side) {
    if (typeof document === 'undefined') return null;
    const canvas = document.createElement('canvas');
    canvas.width = side;
    canvas.height = side;
    const context = canvas.getContext('2d');
    return {
      context,
      encode: (type, quality) =>
        new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, quality)),
    };
  },
};

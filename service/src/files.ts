import { limits } from '@jabberden/contract';
import type { MultipartFile } from '@fastify/multipart';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { createReadStream, createWriteStream } from 'node:fs';
import { chmod, mkdir, open, readdir, rm, stat } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import type { ServiceCore } from './core.ts';
import { callerOf, type RouteHandler } from './http/context.ts';
import { ApiFailure } from './http/errors.ts';
import { randomId } from './ids.ts';
import type { FileKind } from './storage/types.ts';
import { attachmentView } from './views.ts';

// The types served inline: pictures, sound and video that a browser shows or plays without
// running anything. An upload is one of them only when its bytes say so (see `sniffType`);
// everything else, HTML, SVG and scripts above all, goes out as a download.
const INLINE_TYPES = new Set([
  'image/png',
  'image/jpeg',
  'image/gif',
  'image/webp',
  'audio/mpeg',
  'audio/ogg',
  'audio/wav',
  'audio/webm',
  'audio/mp4',
  'audio/aac',
  'audio/flac',
  'video/mp4',
  'video/webm',
  'video/ogg',
  'video/quicktime',
]);

const MIME = /^[a-z0-9][a-z0-9!#$&^_.+-]{0,126}\/[a-z0-9][a-z0-9!#$&^_.+-]{0,126}$/;

function cleanMime(given: string | undefined): string {
  const m = (given ?? '').split(';')[0]!.trim().toLowerCase();
  return MIME.test(m) ? m : 'application/octet-stream';
}

// ISO media brands that are still pictures (AVIF, HEIF), not something a media element plays.
const STILL_BRANDS = new Set(['avif', 'avis', 'heic', 'heix', 'heim', 'heis', 'mif1', 'msf1']);

/**
 * The inline type that the first bytes of a file prove, or null. The declared type only
 * chooses between the sound and the video flavour of one container (WebM, Ogg, MP4).
 */
export function sniffType(head: Buffer, declared: string): string | null {
  const ascii = (from: number, to: number) =>
    head.length >= to ? head.toString('latin1', from, to) : '';
  const audio = declared.startsWith('audio/');
  if (ascii(0, 8) === '\x89PNG\r\n\x1a\n') return 'image/png';
  if (head.length >= 3 && head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff)
    return 'image/jpeg';
  if (ascii(0, 6) === 'GIF87a' || ascii(0, 6) === 'GIF89a') return 'image/gif';
  if (ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WEBP') return 'image/webp';
  if (ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WAVE') return 'audio/wav';
  if (ascii(0, 4) === 'fLaC') return 'audio/flac';
  if (ascii(0, 4) === 'OggS') return declared.startsWith('video/') ? 'video/ogg' : 'audio/ogg';
  if (head.length >= 4 && head.readUInt32BE(0) === 0x1a45dfa3)
    return audio ? 'audio/webm' : 'video/webm';
  if (ascii(4, 8) === 'ftyp') {
    const brand = ascii(8, 12);
    if (STILL_BRANDS.has(brand)) return null;
    if (brand === 'qt  ') return 'video/quicktime';
    if (brand.startsWith('M4A') || brand.startsWith('M4B')) return 'audio/mp4';
    return audio ? 'audio/mp4' : 'video/mp4';
  }
  if (ascii(0, 3) === 'ID3') return 'audio/mpeg';
  if (head.length >= 2 && head[0] === 0xff && (head[1]! & 0xe0) === 0xe0) {
    // An MPEG audio frame header: layer bits 00 are AAC in ADTS, the others MP3.
    const layer = (head[1]! >> 1) & 0x3;
    if ((head[1]! & 0xf6) === 0xf0) return 'audio/aac';
    if (layer !== 0) return 'audio/mpeg';
  }
  return null;
}

function kindOf(mime: string): FileKind {
  if (!INLINE_TYPES.has(mime)) return 'file';
  if (mime.startsWith('image/')) return 'image';
  if (mime.startsWith('video/')) return 'video';
  return 'audio';
}

/**
 * What an upload is stored as: the type its bytes prove, else a download. A declared type
 * that claims one of the inline types without the bytes to match is a lie and is not kept;
 * other declared types (a PDF, a zip) stay as a label, since they are served as downloads.
 */
function storedType(head: Buffer, declared: string): { mime: string; kind: FileKind } {
  const proven = sniffType(head, declared);
  if (proven) return { mime: proven, kind: kindOf(proven) };
  return {
    mime: INLINE_TYPES.has(declared) ? 'application/octet-stream' : declared,
    kind: 'file',
  };
}

/**
 * A display name for an uploaded file: no folders, no control characters, at most 200
 * long, and never cut inside a character (a lone surrogate would fail every record of it).
 */
function cleanName(given: string | undefined): string {
  const name = basename((given ?? '').replace(/\\/g, '/'))
    // eslint-disable-next-line no-control-regex -- control characters are what it removes
    .replace(/[\u0000-\u001f\u007f]/g, '')
    .replace(/\p{Cs}/gu, '\ufffd')
    .trim();
  let cut = (name || 'bestand').slice(0, 200);
  if (/[\ud800-\udbff]$/.test(cut)) cut = cut.slice(0, -1);
  return cut;
}

/** Width and height from the first bytes of a PNG, GIF, JPEG or WebP file, when they can be read. */
export function imageSize(head: Buffer): { width: number; height: number } | null {
  if (
    head.length >= 24 &&
    head.readUInt32BE(0) === 0x89504e47 &&
    head.toString('latin1', 12, 16) === 'IHDR'
  ) {
    return { width: head.readUInt32BE(16), height: head.readUInt32BE(20) };
  }
  if (head.length >= 10 && head.toString('latin1', 0, 3) === 'GIF') {
    return { width: head.readUInt16LE(6), height: head.readUInt16LE(8) };
  }
  if (
    head.length >= 30 &&
    head.toString('latin1', 0, 4) === 'RIFF' &&
    head.toString('latin1', 8, 12) === 'WEBP'
  ) {
    const chunk = head.toString('latin1', 12, 16);
    if (chunk === 'VP8X')
      return { width: 1 + head.readUIntLE(24, 3), height: 1 + head.readUIntLE(27, 3) };
    if (chunk === 'VP8 ' && head.length >= 30)
      return { width: head.readUInt16LE(26) & 0x3fff, height: head.readUInt16LE(28) & 0x3fff };
    if (chunk === 'VP8L' && head.length >= 25) {
      const b = head.readUInt32LE(21);
      return { width: (b & 0x3fff) + 1, height: ((b >> 14) & 0x3fff) + 1 };
    }
  }
  if (head.length >= 4 && head[0] === 0xff && head[1] === 0xd8) {
    let i = 2;
    let turned = false;
    while (i + 9 < head.length) {
      if (head[i] !== 0xff) return null;
      const marker = head[i + 1]!;
      const len = head.readUInt16BE(i + 2);
      if (marker === 0xe1) turned = exifTurnsSideways(head.subarray(i + 4, i + 2 + len)) ?? turned;
      // Start-of-frame markers carry the size; DHT, JPG and DAC share the range but do not.
      if (
        marker >= 0xc0 &&
        marker <= 0xcf &&
        marker !== 0xc4 &&
        marker !== 0xc8 &&
        marker !== 0xcc
      ) {
        const height = head.readUInt16BE(i + 5);
        const width = head.readUInt16BE(i + 7);
        // Browsers show a photo as its orientation says; the size is that of what they show.
        return turned ? { width: height, height: width } : { width, height };
      }
      i += 2 + len;
    }
  }
  return null;
}

/**
 * Whether the Exif data of a JPEG (the APP1 payload) turns the picture by a
 * quarter (orientations 5 to 8); null when it is not readable Exif.
 */
function exifTurnsSideways(app1: Buffer): boolean | null {
  if (app1.length < 14 || app1.toString('latin1', 0, 6) !== 'Exif\0\0') return null;
  const tiff = app1.subarray(6);
  const order = tiff.toString('latin1', 0, 2);
  if (order !== 'II' && order !== 'MM') return null;
  const little = order === 'II';
  const u16 = (at: number) => (little ? tiff.readUInt16LE(at) : tiff.readUInt16BE(at));
  const u32 = (at: number) => (little ? tiff.readUInt32LE(at) : tiff.readUInt32BE(at));
  const ifd = u32(4);
  if (ifd + 2 > tiff.length) return null;
  const count = u16(ifd);
  for (let n = 0; n < count; n++) {
    const entry = ifd + 2 + n * 12;
    if (entry + 12 > tiff.length) return null;
    if (u16(entry) === 0x0112) {
      const orientation = u16(entry + 8);
      return orientation >= 5 && orientation <= 8;
    }
  }
  return false;
}

export async function removeStoredFiles(core: ServiceCore, paths: string[]): Promise<void> {
  await Promise.all(
    paths.map((p) => rm(join(core.options.dataDir, p), { force: true }).catch(() => undefined)),
  );
}

/**
 * Counts bytes and fails the stream as soon as a limit is passed, so an oversized upload
 * never lands whole: the file limit first, then the room left in the member's quota.
 */
class SizeLimit extends Transform {
  size = 0;
  constructor(
    private readonly room: number,
    private readonly quotaFull: ApiFailure,
  ) {
    super();
  }
  override _transform(
    chunk: Buffer,
    _enc: BufferEncoding,
    done: (err?: Error | null, data?: Buffer) => void,
  ): void {
    this.size += chunk.length;
    if (this.size > limits.uploadMaxBytes)
      done(new ApiFailure('payload_too_large', tooLargeMessage));
    else if (this.size > this.room) done(this.quotaFull);
    else done(null, chunk);
  }
}

const tooLargeMessage = `Dat bestand is te groot: hooguit ${Math.floor(limits.uploadMaxBytes / 1048576)} MB.`;

function sizeText(bytes: number): string {
  const gib = 1024 * 1024 * 1024;
  return bytes >= gib && bytes % gib === 0
    ? `${bytes / gib} GB`
    : `${Math.floor(bytes / 1048576)} MB`;
}

export function quotaFull(quota: number): ApiFailure {
  return new ApiFailure(
    'quota_exceeded',
    `Je opslag is vol: je bestanden samen mogen hooguit ${sizeText(quota)} zijn. Verwijder eerst berichten met grote bijlagen.`,
    { quotaBytes: quota },
  );
}

/** Uploads never attached to a message (nor taken as an avatar) are dropped after this. */
export const UNATTACHED_MAX_AGE_MS = 6 * 60 * 60 * 1000;
const SWEEP_EVERY_MS = 15 * 60 * 1000;

/** Drops the uploads that were never attached within their time, with their files. */
async function sweepUnattached(core: ServiceCore): Promise<number> {
  const paths = await core.storage.dropUnattachedFiles(core.now() - UNATTACHED_MAX_AGE_MS);
  await removeStoredFiles(core, paths);
  return paths.length;
}

/**
 * Run at start, before anything can upload: makes the files folder private, removes
 * partial files that a kill left without a row, and sweeps stale uploads; then sweeps
 * every so often. Returns the stop of the sweeping.
 */
export async function startFileUpkeep(core: ServiceCore): Promise<() => void> {
  await mkdir(core.filesDir, { recursive: true, mode: 0o700 });
  await chmod(core.filesDir, 0o700);
  const known = new Set(await core.storage.filePaths());
  for (const name of await readdir(core.filesDir)) {
    if (!known.has(join('files', name)))
      await rm(join(core.filesDir, name), { force: true, recursive: true });
  }
  await sweepUnattached(core);
  const timer = setInterval(() => {
    sweepUnattached(core).catch((err: unknown) => console.error('upload sweep failed', err));
  }, SWEEP_EVERY_MS);
  timer.unref();
  return () => clearInterval(timer);
}

export const uploadHandler: RouteHandler<'files.upload'> = async (ctx) => {
  const { core, request } = ctx;
  const { user } = callerOf(ctx);
  if (!request.isMultipart())
    throw new ApiFailure(
      'bad_request',
      'Stuur het bestand als multipart-formulier in het veld file.',
    );
  let part;
  try {
    part = await request.file({
      limits: { fileSize: limits.uploadMaxBytes + 1, files: 1, fields: 0, parts: 2 },
    });
  } catch (err) {
    throw multipartFailure(err);
  }
  if (!part || part.fieldname !== 'file') {
    part?.file.resume();
    throw new ApiFailure('bad_request', 'Het bestand hoort in het veld file.');
  }
  // Uploads running side by side each hold their share of the room until their row is
  // written, so together they never pass the quota either.
  const quota = core.options.uploadQuotaBytes;
  const stored = await core.storage.storedBytes(user.id);
  // Read and taken with no wait between, so two uploads never both count the same room.
  const held = core.uploadsHeld.get(user.id) ?? 0;
  const room = quota - stored - held;
  if (room <= 0) {
    part.file.resume();
    throw quotaFull(quota);
  }
  const length = Number(request.headers['content-length']);
  const hold = Math.min(room, Number.isFinite(length) && length > 0 ? length : room);
  core.uploadsHeld.set(user.id, held + hold);
  try {
    return await storeUpload(core, user.id, part, new SizeLimit(hold, quotaFull(quota)));
  } finally {
    const left = (core.uploadsHeld.get(user.id) ?? hold) - hold;
    if (left > 0) core.uploadsHeld.set(user.id, left);
    else core.uploadsHeld.delete(user.id);
  }
};

async function storeUpload(
  core: ServiceCore,
  ownerId: string,
  part: MultipartFile,
  limit: SizeLimit,
) {
  const id = randomId();
  const rel = join('files', id);
  const abs = join(core.options.dataDir, rel);
  await mkdir(core.filesDir, { recursive: true, mode: 0o700 });
  try {
    await pipeline(part.file, limit, createWriteStream(abs, { flags: 'wx', mode: 0o600 }));
    if (part.file.truncated) throw new ApiFailure('payload_too_large', tooLargeMessage);
  } catch (err) {
    await rm(abs, { force: true });
    if (err instanceof ApiFailure) throw err;
    throw multipartFailure(err);
  }
  // Make the file durable before the upload is acknowledged.
  const handle = await open(abs, 'r+');
  let head: Buffer;
  try {
    await handle.sync();
    head = Buffer.alloc(64 * 1024);
    const { bytesRead } = await handle.read(head, 0, head.length, 0);
    head = head.subarray(0, bytesRead);
  } finally {
    await handle.close();
  }
  const { mime, kind } = storedType(head, cleanMime(part.mimetype));
  const size = kind === 'image' ? imageSize(head) : null;
  const row = {
    id,
    ownerId,
    name: cleanName(part.filename),
    mime,
    kind,
    size: limit.size,
    path: rel,
    createdAt: core.now(),
    messageId: null,
    width: size && size.width > 0 ? size.width : null,
    height: size && size.height > 0 ? size.height : null,
  };
  await core.storage.createFile(row);
  return attachmentView(row);
}

function multipartFailure(err: unknown): ApiFailure {
  const code = (err as { code?: string } | null)?.code;
  if (code === 'FST_REQ_FILE_TOO_LARGE')
    return new ApiFailure('payload_too_large', tooLargeMessage);
  if (code === 'FST_FILES_LIMIT' || code === 'FST_PARTS_LIMIT' || code === 'FST_FIELDS_LIMIT') {
    return new ApiFailure('bad_request', 'Stuur één bestand tegelijk, in het veld file.');
  }
  if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE')
    return new ApiFailure('bad_request', 'Stuur het bestand als multipart-formulier.');
  return new ApiFailure('bad_request', 'Het bestand kwam niet goed aan.');
}

function parseRange(
  header: string,
  size: number,
): { start: number; end: number } | null | 'invalid' {
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m || (m[1] === '' && m[2] === '')) return 'invalid';
  let start: number;
  let end: number;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0) return 'invalid';
    start = Math.max(0, size - suffix);
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  if (start > end || start >= size) return 'invalid';
  return { start, end };
}

/** Uploaded files under /files/{id}/{name}: never sniffed, never run, active types only as downloads. */
export function registerFileServing(app: FastifyInstance, core: ServiceCore): void {
  const serve = async (
    request: FastifyRequest<{ Params: { id: string } }>,
    reply: FastifyReply,
  ) => {
    const file = await core.storage.getFile(request.params.id);
    const notFound = new ApiFailure('not_found', 'Dat bestand is er niet (meer).');
    if (!file) return reply.code(404).send(notFound.body());
    const abs = join(core.options.dataDir, file.path);
    let size: number;
    try {
      size = (await stat(abs)).size;
    } catch {
      return reply.code(404).send(notFound.body());
    }
    // Rows stored before the bytes were checked carry a kind from the declared type only.
    const inline = file.kind !== 'file' && INLINE_TYPES.has(file.mime);
    reply.header('X-Content-Type-Options', 'nosniff');
    reply.header('Content-Security-Policy', "default-src 'none'; sandbox");
    reply.header('Cross-Origin-Resource-Policy', 'cross-origin');
    reply.header('Cache-Control', 'private, max-age=31536000, immutable');
    reply.header('Accept-Ranges', 'bytes');
    reply.header(
      'Content-Disposition',
      `${inline ? 'inline' : 'attachment'}; filename*=UTF-8''${encodeURIComponent(file.name)}`,
    );
    reply.type(inline ? file.mime : 'application/octet-stream');
    const range = request.headers.range;
    if (range !== undefined && size > 0) {
      const r = parseRange(range, size);
      if (r === 'invalid') {
        const failure = new ApiFailure(
          'bad_request',
          'Dat stuk van het bestand bestaat niet.',
          { range },
          416,
        );
        reply.header('Content-Range', `bytes */${size}`);
        return reply.code(416).type('application/json').send(failure.body());
      }
      if (r) {
        reply.code(206);
        reply.header('Content-Range', `bytes ${r.start}-${r.end}/${size}`);
        reply.header('Content-Length', String(r.end - r.start + 1));
        if (request.method === 'HEAD') return reply.send();
        return reply.send(createReadStream(abs, { start: r.start, end: r.end }));
      }
    }
    reply.header('Content-Length', String(size));
    if (request.method === 'HEAD') return reply.send();
    return reply.send(createReadStream(abs));
  };
  app.get('/files/:id', serve);
  app.get('/files/:id/*', serve);
}

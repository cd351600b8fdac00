import {
  limits,
  parse,
  permissionRules,
  routes,
  type Sound,
  type Soundboard,
} from '@jabberden/contract';
import type { FastifyRequest } from 'fastify';
import { createWriteStream } from 'node:fs';
import { mkdir, open, rm, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import type { ServiceCore } from '../core.ts';
import { quotaFull, removeStoredFiles, sniffType } from '../files.ts';
import { callerOf, OK, type RouteHandler, type RouteHandlers } from '../http/context.ts';
import { ApiFailure, badRequest, notAvailableYet } from '../http/errors.ts';
import { randomId } from '../ids.ts';
import { channelOr404 } from '../routes/channels.ts';
import type { SoundboardRow, SoundRow } from '../storage/soundboards.ts';
import { fileUrl } from '../views.ts';
import { voiceOf } from '../voice/index.ts';
import { audioFailures, cutSound, probe, SOUND_FILE_NAME, SOUND_MIME } from './audio.ts';
import { soundboardsOf, type Soundboards } from './index.ts';

function boardsOf(core: ServiceCore): Soundboards {
  const boards = soundboardsOf(core);
  if (!boards) throw notAvailableYet();
  return boards;
}

export function soundView(s: SoundRow): Sound {
  return {
    id: s.id,
    soundboardId: s.soundboardId,
    name: s.name,
    emoji: s.emoji as Sound['emoji'],
    url: fileUrl({ id: s.fileId, name: s.fileName }),
    durationMs: s.durationMs,
    volume: s.volume,
    createdBy: s.createdBy,
    createdAt: s.createdAt,
    playCount: s.playCount,
  };
}

export function boardView(b: SoundboardRow & { sounds: SoundRow[] }): Soundboard {
  return {
    id: b.id,
    channelId: b.channelId,
    name: b.name,
    emoji: b.emoji as Soundboard['emoji'],
    position: b.position,
    createdBy: b.createdBy,
    createdAt: b.createdAt,
    sounds: b.sounds.map(soundView),
  };
}

const texts = {
  boardGone: 'Dat bord is er niet (meer).',
  soundGone: 'Dit geluid is er niet meer. Iemand heeft het net weggegooid.',
  notHere: 'Dit geluid hoort niet bij dit kanaal.',
  channelFull: `Dit kanaal heeft al ${limits.soundboardsPerChannel} borden. Gooi er een weg, of maak er een voor alle kanalen.`,
  everyChannelFull: `Er zijn al ${limits.soundboardsPerChannel} borden voor alle kanalen. Gooi er een weg, of maak er een voor dit kanaal.`,
  boardFull: `Dit bord is vol: er passen ${limits.soundsPerBoard} geluiden op.`,
  notYourBoard: 'Alleen wie het bord maakte en de beheerders mogen het aanpassen.',
  notYourSound: 'Alleen wie het geluid toevoegde en de beheerders mogen het aanpassen.',
  tooLarge: `Dat bestand is te groot: een geluid maak je uit een bestand van hooguit ${limits.soundUploadMaxBytes / 1048576} MB.`,
  notMultipart: 'Stuur het geluid als multipart-formulier, met het bestand in het veld file.',
  noFile: 'Het bestand hoort in het veld file.',
  oneFile: 'Stuur één bestand tegelijk, in het veld file.',
  brokenUpload: 'Het bestand kwam niet goed aan.',
} as const;

async function boardOr404(boards: Soundboards, id: string): Promise<SoundboardRow> {
  const board = await boards.store.getBoard(id);
  if (!board) throw new ApiFailure('not_found', texts.boardGone);
  return board;
}

async function soundOr404(boards: Soundboards, id: string): Promise<SoundRow> {
  const sound = await boards.store.getSound(id);
  if (!sound) throw new ApiFailure('not_found', texts.soundGone);
  return sound;
}

function changed(core: ServiceCore, ...channelIds: Array<string | null>): void {
  for (const channelId of new Set(channelIds))
    core.publishAll({ type: 'soundboards.changed', channelId });
}

const list: RouteHandler<'soundboards.list'> = async ({ core, query }) => {
  const boards = soundboardsOf(core);
  if (!boards) return { soundboards: [] };
  await channelOr404(core, query.channelId);
  return { soundboards: (await boards.store.boardsFor(query.channelId)).map(boardView) };
};

const createBoard: RouteHandler<'soundboards.create'> = async (ctx) => {
  const { core, body } = ctx;
  const boards = boardsOf(core);
  const { user } = callerOf(ctx);
  if (body.channelId !== null) await channelOr404(core, body.channelId);
  const made = await boards.store.createBoard(
    {
      id: randomId(),
      channelId: body.channelId,
      name: body.name,
      emoji: body.emoji,
      createdBy: user.id,
      createdAt: core.now(),
    },
    limits.soundboardsPerChannel,
  );
  if (made === 'full')
    throw new ApiFailure(
      'conflict',
      body.channelId === null ? texts.everyChannelFull : texts.channelFull,
    );
  changed(core, made.channelId);
  return boardView({ ...made, sounds: [] });
};

const updateBoard: RouteHandler<'soundboards.update'> = async (ctx) => {
  const { core, params, body } = ctx;
  const boards = boardsOf(core);
  const board = await boardOr404(boards, params.id);
  if (!permissionRules.manageSoundboard(callerOf(ctx).user, board))
    throw new ApiFailure('forbidden', texts.notYourBoard);
  const updated = await boards.store.updateBoard(board.id, body);
  if (!updated) throw new ApiFailure('not_found', texts.boardGone);
  changed(core, updated.channelId);
  const full = await boards.store.boardWithSounds(updated.id);
  return boardView(full ?? { ...updated, sounds: [] });
};

const deleteBoard: RouteHandler<'soundboards.delete'> = async (ctx) => {
  const { core, params } = ctx;
  const boards = boardsOf(core);
  const board = await boardOr404(boards, params.id);
  if (!permissionRules.manageSoundboard(callerOf(ctx).user, board))
    throw new ApiFailure('forbidden', texts.notYourBoard);
  const paths = await boards.store.deleteBoard(board.id);
  if (paths === null) throw new ApiFailure('not_found', texts.boardGone);
  await removeStoredFiles(core, paths);
  changed(core, board.channelId);
  return OK;
};

/** Counts the bytes of the source and fails the stream as soon as it passes the limit. */
class SourceLimit extends Transform {
  size = 0;
  override _transform(
    chunk: Buffer,
    _enc: BufferEncoding,
    done: (err?: Error | null, data?: Buffer) => void,
  ): void {
    this.size += chunk.length;
    if (this.size > limits.soundUploadMaxBytes)
      done(new ApiFailure('payload_too_large', texts.tooLarge));
    else done(null, chunk);
  }
}

function multipartFailure(err: unknown): ApiFailure {
  if (err instanceof ApiFailure) return err;
  const code = (err as { code?: string } | null)?.code;
  if (code === 'FST_REQ_FILE_TOO_LARGE') return new ApiFailure('payload_too_large', texts.tooLarge);
  if (code === 'FST_FILES_LIMIT') return new ApiFailure('bad_request', texts.oneFile);
  if (code === 'FST_PARTS_LIMIT' || code === 'FST_FIELDS_LIMIT' || code === 'FST_PROTO_VIOLATION')
    return new ApiFailure('bad_request', texts.brokenUpload);
  if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE')
    return new ApiFailure('bad_request', texts.notMultipart);
  return new ApiFailure('bad_request', texts.brokenUpload);
}

/**
 * Streams the multipart body: the one file part to `path`, the text fields into a record.
 * Answers the declared type of the file, or throws (the caller removes `path`).
 */
async function receive(
  request: FastifyRequest,
  path: string,
): Promise<{ fields: Record<string, string>; declared: string }> {
  const fields: Record<string, string> = {};
  let declared: string | null = null;
  try {
    const parts = request.parts({
      limits: {
        fileSize: limits.soundUploadMaxBytes + 1,
        files: 1,
        fields: 10,
        parts: 11,
        fieldSize: 1000,
      },
    });
    for await (const part of parts) {
      if (part.type === 'file') {
        if (part.fieldname !== 'file' || declared !== null) {
          part.file.resume();
          throw new ApiFailure('bad_request', texts.noFile);
        }
        declared = (part.mimetype ?? '').split(';')[0]!.trim().toLowerCase();
        const limit = new SourceLimit();
        await pipeline(part.file, limit, createWriteStream(path, { flags: 'wx', mode: 0o600 }));
        if (part.file.truncated) throw new ApiFailure('payload_too_large', texts.tooLarge);
      } else if (typeof part.value === 'string') {
        fields[part.fieldname] = part.value;
      }
    }
  } catch (err) {
    throw multipartFailure(err);
  }
  if (declared === null) throw new ApiFailure('bad_request', texts.noFile);
  return { fields, declared };
}

// The demuxer for each container the sniffing proves. Naming it keeps ffmpeg from reading
// an upload as a playlist or any other format that opens further files or addresses.
const DEMUXERS: Record<string, string> = {
  'audio/wav': 'wav',
  'audio/flac': 'flac',
  'audio/ogg': 'ogg',
  'video/ogg': 'ogg',
  'audio/webm': 'matroska',
  'video/webm': 'matroska',
  'audio/mp4': 'mov',
  'video/mp4': 'mov',
  'video/quicktime': 'mov',
  'audio/mpeg': 'mp3',
  'audio/aac': 'aac',
};

async function head(path: string): Promise<Buffer> {
  const handle = await open(path, 'r');
  try {
    const buf = Buffer.alloc(64 * 1024);
    const { bytesRead } = await handle.read(buf, 0, buf.length, 0);
    return buf.subarray(0, bytesRead);
  } finally {
    await handle.close();
  }
}

async function syncFile(path: string): Promise<void> {
  const handle = await open(path, 'r+');
  try {
    await handle.sync();
  } finally {
    await handle.close();
  }
}

const createSound: RouteHandler<'sounds.create'> = async (ctx) => {
  const { core, params, request } = ctx;
  const boards = boardsOf(core);
  const { user } = callerOf(ctx);
  const board = await boardOr404(boards, params.id);
  if ((await boards.store.soundCount(board.id)) >= limits.soundsPerBoard)
    throw new ApiFailure('conflict', texts.boardFull);
  const quota = core.options.uploadQuotaBytes;
  if ((await core.storage.storedBytes(user.id)) >= quota) throw quotaFull(quota);
  if (!request.isMultipart()) throw new ApiFailure('bad_request', texts.notMultipart);

  await mkdir(core.filesDir, { recursive: true, mode: 0o700 });
  // Both names are the service's own; a kill leaves them without a row, so the next
  // start removes them with the other partial files.
  const fileId = randomId();
  const source = join(core.filesDir, `${fileId}.source`);
  const rel = join('files', fileId);
  const output = join(core.options.dataDir, rel);
  let kept = false;
  try {
    const { fields, declared } = await receive(request, source);
    const parsed = parse(routes['sounds.create'].multipart.fields, fields);
    if (!parsed.ok) throw badRequest(parsed.issues, 'fields');
    const input = parsed.value;

    const container = sniffType(await head(source), declared);
    const demuxer = container ? DEMUXERS[container] : undefined;
    if (!demuxer) throw audioFailures.notAudio();

    const durationMs = await boards.cuts.run(async () => {
      const info = await probe(boards.tools, source, demuxer);
      if (!info) throw audioFailures.notAudio();
      if (info.audioStreams === 0) throw audioFailures.noAudio();
      if (info.durationMs !== null && info.durationMs > limits.soundSourceMaxDurationMs)
        throw audioFailures.sourceTooLong();
      if (info.durationMs !== null && input.startMs >= info.durationMs)
        throw audioFailures.startPastEnd();
      // The client measures the length by decoding, which may differ from the container's
      // figure by a few milliseconds; the cut simply ends where the sound does.
      return cutSound(boards.tools, source, output, input.startMs, input.endMs, demuxer);
    });
    await syncFile(output);
    const size = (await stat(output)).size;
    if ((await core.storage.storedBytes(user.id)) + size > quota) throw quotaFull(quota);

    const now = core.now();
    const made = await boards.store.createSound(
      {
        id: randomId(),
        soundboardId: board.id,
        name: input.name,
        emoji: input.emoji ?? null,
        fileId,
        durationMs,
        volume: input.volume,
        createdBy: user.id,
        createdAt: now,
      },
      {
        id: fileId,
        ownerId: user.id,
        name: SOUND_FILE_NAME,
        mime: SOUND_MIME,
        kind: 'audio',
        size,
        path: rel,
        createdAt: now,
        messageId: null,
        width: null,
        height: null,
      },
      limits.soundsPerBoard,
    );
    if (made === 'gone') throw new ApiFailure('not_found', texts.boardGone);
    if (made === 'full') throw new ApiFailure('conflict', texts.boardFull);
    kept = true;
    changed(core, board.channelId);
    return soundView(made);
  } finally {
    await rm(source, { force: true });
    if (!kept) await rm(output, { force: true });
  }
};

const updateSound: RouteHandler<'sounds.update'> = async (ctx) => {
  const { core, params, body } = ctx;
  const boards = boardsOf(core);
  const sound = await soundOr404(boards, params.id);
  if (!permissionRules.manageSound(callerOf(ctx).user, sound))
    throw new ApiFailure('forbidden', texts.notYourSound);
  const from = await boardOr404(boards, sound.soundboardId);
  const to =
    body.soundboardId !== undefined && body.soundboardId !== from.id
      ? await boardOr404(boards, body.soundboardId)
      : from;
  const updated = await boards.store.updateSound(sound.id, body, limits.soundsPerBoard);
  if (updated === 'gone') throw new ApiFailure('not_found', texts.soundGone);
  if (updated === 'full') throw new ApiFailure('conflict', texts.boardFull);
  changed(core, from.channelId, to.channelId);
  return soundView(updated);
};

const deleteSound: RouteHandler<'sounds.delete'> = async (ctx) => {
  const { core, params } = ctx;
  const boards = boardsOf(core);
  const sound = await soundOr404(boards, params.id);
  if (!permissionRules.manageSound(callerOf(ctx).user, sound))
    throw new ApiFailure('forbidden', texts.notYourSound);
  const board = await boards.store.getBoard(sound.soundboardId);
  const path = await boards.store.deleteSound(sound.id);
  if (path === null) throw new ApiFailure('not_found', texts.soundGone);
  await removeStoredFiles(core, [path]);
  changed(core, board?.channelId ?? null);
  return OK;
};

const play: RouteHandler<'sounds.play'> = async (ctx) => {
  const { core, params, body } = ctx;
  const boards = boardsOf(core);
  const { user } = callerOf(ctx);
  const sound = await soundOr404(boards, params.id);
  const board = await boardOr404(boards, sound.soundboardId);
  const channel = await channelOr404(core, body.channelId);
  if (board.channelId !== null && board.channelId !== channel.id)
    throw new ApiFailure('not_found', texts.notHere);
  const voice = voiceOf(core);
  if (!voice || voice.channelOf(user.id) !== channel.id) throw new ApiFailure('not_in_voice');
  await boards.store.countPlay(sound.id);
  const view = soundView(sound);
  // Every client hears of it; those in that room and not deafened play it.
  core.publishAll({
    type: 'sound.played',
    channelId: channel.id,
    soundId: sound.id,
    userId: user.id,
    name: view.name,
    emoji: view.emoji,
    url: view.url,
    volume: view.volume,
    durationMs: view.durationMs,
    at: core.now(),
  });
  return OK;
};

export const soundboardHandlers: RouteHandlers = {
  'soundboards.list': list,
  'soundboards.create': createBoard,
  'soundboards.update': updateBoard,
  'soundboards.delete': deleteBoard,
  'sounds.create': createSound,
  'sounds.update': updateSound,
  'sounds.delete': deleteSound,
  'sounds.play': play,
};

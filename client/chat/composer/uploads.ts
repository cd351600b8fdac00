import type { Attachment } from '@jabberden/contract';

// Attached files upload in the background, a few at a time across every
// channel, so that a send usually finds its files already on the service.

export type UploadState = 'waiting' | 'uploading' | 'done' | 'failed';

/** What a handle shows at one moment; a new object on every change. */
export interface UploadView {
  readonly state: UploadState;
  readonly result: Attachment | null;
  readonly error: string | null;
  /** 0 to 1. */
  readonly progress: number;
}

export interface UploadHandle extends UploadView {
  readonly id: string;
  readonly file: File;
  /** The current view, for `useSyncExternalStore`. */
  view(): UploadView;
  /** Called on every change of state or progress. */
  subscribe(listener: () => void): () => void;
  /** The result when done, the running upload while one runs, otherwise a new try. */
  ensure(): Promise<Attachment>;
  /** Removed: the upload stops and reports nothing. */
  abort(): void;
}

export interface UploadProgress {
  loaded: number;
  total: number | null;
}

export interface UploadQueueDeps {
  /** `files.upload`. */
  upload(
    file: File,
    onProgress: (progress: UploadProgress) => void,
    signal: AbortSignal,
  ): Promise<Attachment>;
  /** The message a member sees for a failure. */
  errorText(error: unknown): string;
  newId?: () => string;
  /** Uploads running at once; the others wait in arrival order. */
  slots?: number;
}

export const UPLOAD_SLOTS = 3;

/** Thrown to whoever waits on an upload that was removed. */
export class UploadAborted extends Error {
  override readonly name = 'UploadAborted';
  constructor() {
    super('upload removed');
  }
}

interface Job {
  start(): void;
}

export function createUploadQueue(deps: UploadQueueDeps) {
  const slots = deps.slots ?? UPLOAD_SLOTS;
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const waiting: Job[] = [];
  const running = new Set<Job>();
  const live = new Set<UploadHandle>();

  function pump(): void {
    while (running.size < slots && waiting.length > 0) {
      const job = waiting.shift()!;
      running.add(job);
      job.start();
    }
  }

  function release(job: Job): void {
    const queued = waiting.indexOf(job);
    if (queued >= 0) waiting.splice(queued, 1);
    if (running.delete(job)) pump();
  }

  function add(file: File): UploadHandle {
    const listeners = new Set<() => void>();
    let current: UploadView = { state: 'waiting', result: null, error: null, progress: 0 };
    let attempt: Promise<Attachment> | null = null;
    let job: Job | null = null;
    let controller: AbortController | null = null;
    let aborted = false;
    let abortWaiting: (() => void) | null = null;

    const set = (patch: Partial<UploadView>): void => {
      current = { ...current, ...patch };
      listeners.forEach((l) => l());
    };

    function begin(): Promise<Attachment> {
      set({ state: 'waiting', error: null, progress: 0, result: null });
      const promise = new Promise<Attachment>((resolve, reject) => {
        const thisJob: Job = {
          start() {
            if (aborted) return release(thisJob);
            controller = new AbortController();
            set({ state: 'uploading' });
            const denominatorOf = (p: UploadProgress) =>
              p.total !== null && p.total > 0 ? p.total : file.size;
            deps
              .upload(
                file,
                (p) => {
                  if (aborted || job !== thisJob) return;
                  const total = denominatorOf(p);
                  const progress = total > 0 ? Math.min(1, p.loaded / total) : 1;
                  if (progress !== current.progress) set({ progress });
                },
                controller.signal,
              )
              .then(
                (result) => {
                  release(thisJob);
                  if (aborted) return reject(new UploadAborted());
                  set({ state: 'done', result, progress: 1, error: null });
                  resolve(result);
                },
                (error: unknown) => {
                  release(thisJob);
                  if (aborted) return reject(new UploadAborted());
                  set({ state: 'failed', error: deps.errorText(error) });
                  reject(error);
                },
              );
          },
        };
        job = thisJob;
        waiting.push(thisJob);
        // Aborting while waiting settles the waiters too.
        abortWaiting = () => {
          release(thisJob);
          reject(new UploadAborted());
        };
      });
      // Nobody has to wait on an upload: a failure shows on the handle.
      promise.catch(() => {});
      attempt = promise;
      pump();
      return promise;
    }

    const handle: UploadHandle = {
      id: newId(),
      file,
      get state() {
        return current.state;
      },
      get result() {
        return current.result;
      },
      get error() {
        return current.error;
      },
      get progress() {
        return current.progress;
      },
      view: () => current,
      subscribe(listener) {
        listeners.add(listener);
        return () => void listeners.delete(listener);
      },
      ensure() {
        if (aborted) return Promise.reject(new UploadAborted());
        if (current.state === 'done' && current.result) return Promise.resolve(current.result);
        if (attempt && current.state !== 'failed') return attempt;
        return begin();
      },
      abort() {
        if (aborted) return;
        aborted = true;
        live.delete(handle);
        if (current.state === 'uploading') {
          // The slot is free at once; the request's end then settles the waiters.
          if (job) release(job);
          controller?.abort();
        } else if (current.state === 'waiting') abortWaiting?.();
      },
    };
    live.add(handle);
    begin();
    return handle;
  }

  return {
    add,
    /** Sign-out: every upload stops. */
    abortAll(): void {
      for (const handle of [...live]) handle.abort();
    },
    /** How many run now and how many wait (for tests and diagnostics). */
    counts: () => ({ running: running.size, waiting: waiting.length }),
  };
}

export type UploadQueue = ReturnType<typeof createUploadQueue>;

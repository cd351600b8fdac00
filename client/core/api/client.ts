import {
  buildPath,
  ErrorBodySchema,
  parse,
  pathParamNames,
  routes,
  type ClientRouteName,
  type RouteAnswer,
  type RouteDef,
  type RouteInput,
} from '@jabberden/contract';
import { log } from '../log.ts';
import { ApiError, clientFailure, failureForStatus } from './errors.ts';

export interface ApiConfig {
  /** The service origin; read on every call. */
  baseUrl: () => string;
  /** The session token; read once at the start of every call. */
  token: () => string | null | undefined;
  /** A call that carried a token failed with `unauthorized`; it gets the token it carried. */
  onUnauthorized?: (sentToken: string) => void;
  /** A call failed with `client_outdated`. */
  onOutdated?: () => void;
}

interface UploadProgress {
  loaded: number;
  /** null when the size is not known. */
  total: number | null;
}

interface CallOptions {
  signal?: AbortSignal;
  /** Replaces the default limit: 15 s for the whole call, or 60 s of upload idleness. */
  timeoutMs?: number;
  /** Multipart routes only. */
  onUploadProgress?: (progress: UploadProgress) => void;
}

/** What the call needs from its surroundings; tests hand in doubles. */
interface Transports {
  fetch?: typeof fetch;
  XMLHttpRequest?: typeof XMLHttpRequest;
}

const PLAIN_TIMEOUT_MS = 15_000;
const UPLOAD_IDLE_TIMEOUT_MS = 60_000;

type NullablePartial<T> = { [K in keyof T]?: T[K] | null };
type BlobParts<F> = { [K in keyof F]: Blob | null };
/** An object type without members: what a route adds when it has nothing to add. */
type Nothing = Record<never, never>;

/** Multipart routes take `fields` and `files` beside the other members. */
type MultipartInput<N extends ClientRouteName> =
  RouteInput<N> extends { multipart: infer M }
    ? { files: M extends { files: infer F } ? BlobParts<F> : never } & (M extends {
        fields: infer S;
      }
        ? { fields?: NullablePartial<S> }
        : Nothing)
    : Nothing;

export type ApiInput<N extends ClientRouteName> = Omit<RouteInput<N>, 'multipart'> &
  MultipartInput<N>;

// A route whose input has no required member may be called without one.
type ApiArgs<N extends ClientRouteName> =
  Nothing extends ApiInput<N>
    ? [input?: ApiInput<N>, options?: CallOptions]
    : [input: ApiInput<N>, options?: CallOptions];

type ApiCall = <N extends ClientRouteName>(name: N, ...args: ApiArgs<N>) => Promise<RouteAnswer<N>>;

interface LooseInput {
  params?: Record<string, unknown>;
  query?: Record<string, unknown>;
  body?: unknown;
  fields?: Record<string, unknown>;
  files?: Record<string, Blob | null | undefined>;
}

interface RawResponse {
  status: number;
  text: string;
}

/** Base address without trailing slashes, then the route path with its parameters filled in. */
export function buildAddress(baseUrl: string, path: string, input: LooseInput): string {
  const filled = buildPath(path, input.params);
  if (filled === null) {
    const missing = pathParamNames(path).find(
      (name) => buildPath(`/:${name}`, input.params) === null,
    );
    throw new Error(`Route ${path} needs the parameter ${missing ?? '?'}`);
  }
  return baseUrl.replace(/\/+$/, '') + filled + queryString(input.query);
}

/** Form-encoded pairs in entry order; null and absent values are left out, lists repeat the name. */
export function queryString(query: Record<string, unknown> | undefined): string {
  if (!query) return '';
  const search = new URLSearchParams();
  for (const [name, value] of Object.entries(query)) {
    const values = Array.isArray(value) ? value : [value];
    for (const v of values) if (v !== null && v !== undefined) search.append(name, String(v));
  }
  const text = search.toString();
  return text ? `?${text}` : '';
}

const NO_JSON = Symbol('no json');

function readJson(text: string): unknown {
  if (text.trim() === '') return NO_JSON;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return NO_JSON;
  }
}

function transportFailure(
  timedOut: boolean,
  signal: AbortSignal | undefined,
  cause: unknown,
): ApiError {
  if (timedOut) return clientFailure('timeout');
  if (signal?.aborted) return clientFailure('cancelled');
  return clientFailure('network', 0, cause);
}

async function sendPlain(
  fetchImpl: typeof fetch,
  url: string,
  init: { method: string; headers: Record<string, string>; body?: string },
  options: CallOptions,
): Promise<RawResponse> {
  const { signal } = options;
  const controller = new AbortController();
  let timedOut = false;
  // One limit from the start of the call to the last byte of the answer.
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, options.timeoutMs ?? PLAIN_TIMEOUT_MS);
  const relay = () => controller.abort();
  signal?.addEventListener('abort', relay, { once: true });
  try {
    const response = await fetchImpl(url, {
      ...init,
      signal: controller.signal,
      credentials: 'omit',
    });
    const text = await response.text();
    return { status: response.status, text };
  } catch (error) {
    throw transportFailure(timedOut, signal, error);
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', relay);
  }
}

function sendMultipart(
  Xhr: typeof XMLHttpRequest,
  url: string,
  init: { method: string; headers: Record<string, string>; body: FormData },
  options: CallOptions,
): Promise<RawResponse> {
  const { signal } = options;
  const idleMs = options.timeoutMs ?? UPLOAD_IDLE_TIMEOUT_MS;
  return new Promise<RawResponse>((resolve, reject) => {
    const xhr = new Xhr();
    let timedOut = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settled = false;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', relay);
      outcome();
    };
    // An idle limit: every progress report starts it again, so only a stalled upload
    // (or a service that never answers once the upload is done) runs out.
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        timedOut = true;
        xhr.abort();
        finish(() => reject(clientFailure('timeout')));
      }, idleMs);
    };
    const relay = () => {
      xhr.abort();
      finish(() => reject(transportFailure(timedOut, signal, undefined)));
    };

    xhr.open(init.method, url);
    for (const [name, value] of Object.entries(init.headers)) xhr.setRequestHeader(name, value);
    xhr.withCredentials = false;
    xhr.upload.onprogress = (event: ProgressEvent) => {
      arm();
      try {
        options.onUploadProgress?.({
          loaded: event.loaded,
          total: event.lengthComputable ? event.total : null,
        });
      } catch (error) {
        log.error('upload progress handler failed', error);
      }
    };
    xhr.onload = () => finish(() => resolve({ status: xhr.status, text: xhr.responseText ?? '' }));
    xhr.onerror = () =>
      finish(() => reject(transportFailure(timedOut, signal, new Error('network error'))));
    xhr.onabort = () =>
      finish(() => reject(transportFailure(timedOut, signal, new Error('aborted'))));
    xhr.ontimeout = () => finish(() => reject(clientFailure('timeout')));
    signal?.addEventListener('abort', relay, { once: true });
    arm();
    xhr.send(init.body);
  });
}

function multipartForm(input: LooseInput): FormData {
  const form = new FormData();
  for (const [name, value] of Object.entries(input.fields ?? {})) {
    if (value !== null && value !== undefined) form.append(name, String(value));
  }
  for (const [name, file] of Object.entries(input.files ?? {})) {
    if (!file) continue;
    const fileName = typeof File !== 'undefined' && file instanceof File ? file.name : name;
    form.append(name, file, fileName);
  }
  return form;
}

function tell(what: string, callback: (() => void) | undefined): void {
  try {
    callback?.();
  } catch (error) {
    log.error(`${what} handler failed`, error);
  }
}

/** Builds a call operation on its own configuration. */
export function createApi(config: ApiConfig, transports: Transports = {}): ApiCall {
  const call = async (
    name: string,
    input: LooseInput = {},
    options: CallOptions = {},
  ): Promise<unknown> => {
    const route = (routes as Record<string, RouteDef>)[name];
    if (!route) throw new Error(`Unknown route ${name}`);
    const url = buildAddress(config.baseUrl(), route.path, input);
    if (options.signal?.aborted) throw clientFailure('cancelled');

    const token = config.token() || null;
    const headers: Record<string, string> = { Accept: 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;

    let raw: RawResponse;
    if (route.multipart) {
      const Xhr = transports.XMLHttpRequest ?? globalThis.XMLHttpRequest;
      raw = await sendMultipart(
        Xhr,
        url,
        { method: route.method, headers, body: multipartForm(input) },
        options,
      );
    } else {
      const init: { method: string; headers: Record<string, string>; body?: string } = {
        method: route.method,
        headers,
      };
      if (input.body !== undefined) {
        headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(input.body);
      }
      const fetchImpl = transports.fetch ?? globalThis.fetch.bind(globalThis);
      raw = await sendPlain(fetchImpl, url, init, options);
    }

    const json = readJson(raw.text);
    if (raw.status < 200 || raw.status > 299) {
      const body = json === NO_JSON ? null : parse(ErrorBodySchema, json);
      const failure =
        body && body.ok
          ? new ApiError(
              body.value.error.code,
              body.value.error.message,
              raw.status,
              body.value.error.details,
            )
          : failureForStatus(raw.status);
      if (failure.code === 'unauthorized' && token)
        tell('unauthorized', config.onUnauthorized && (() => config.onUnauthorized?.(token)));
      if (failure.code === 'client_outdated') tell('outdated', config.onOutdated);
      throw failure;
    }
    const answer = parse(route.answer, json === NO_JSON ? undefined : json);
    if (!answer.ok) throw clientFailure('invalid_response', raw.status, answer.issues);
    return answer.value;
  };
  return call as ApiCall;
}

// The page's own configuration, set once at start-up.
let configured: { config: ApiConfig; call: ApiCall } | null = null;
let pageTransports: Transports = {};

export function configureApi(config: ApiConfig, transports: Transports = pageTransports): void {
  pageTransports = transports;
  configured = { config, call: createApi(config, transports) };
}

/** Calls a route of the service with the page's configuration. */
export const api: ApiCall = ((name: ClientRouteName, input?: never, options?: CallOptions) => {
  if (!configured) return Promise.reject(new Error('api() was called before configureApi()'));
  return (configured.call as (n: string, i?: unknown, o?: CallOptions) => Promise<unknown>)(
    name,
    input,
    options,
  );
}) as ApiCall;

/** An independent call operation on the page's base address and a fixed token (sign-out). */
export function apiWithToken(token: string): ApiCall {
  const base = configured?.config.baseUrl;
  if (!base) throw new Error('api() was called before configureApi()');
  return createApi({ baseUrl: base, token: () => token }, pageTransports);
}

/**
 * A media or avatar address from the service, made absolute: http(s) as it is,
 * any other scheme (or a protocol-relative address) loads nothing, anything else
 * is a path under the service origin.
 */
export function resolveAssetUrl(origin: string, address: string): string {
  if (address.startsWith('//')) return 'about:blank';
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(address)?.[1]?.toLowerCase();
  if (scheme) return scheme === 'http' || scheme === 'https' ? address : 'about:blank';
  const base = origin.replace(/\/+$/, '');
  return address.startsWith('/') ? `${base}${address}` : `${base}/${address}`;
}

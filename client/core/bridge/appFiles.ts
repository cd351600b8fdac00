// Files that ship with the client (WebAssembly, data beside the page). Inside the desktop host
// the page comes from a custom scheme, which this engine's fetch cannot reach; a plain request
// can, there and in a browser alike.

/** The slice of XMLHttpRequest a read needs; tests hand in their own. */
export interface FileRequest {
  open(method: 'GET', url: string): void;
  responseType: XMLHttpRequestResponseType;
  readonly status: number;
  readonly response: unknown;
  onload: (() => void) | null;
  onerror: (() => void) | null;
  send(): void;
}

// By its tag: bytes made in another realm (a worker, a test's) are bytes too.
const isBytes = (v: unknown): v is ArrayBuffer =>
  Object.prototype.toString.call(v) === '[object ArrayBuffer]';

/** The bytes of one of the client's own files; fails with the address and status otherwise. */
export function readAppFile(
  url: string,
  makeRequest: () => FileRequest = () => new XMLHttpRequest() as unknown as FileRequest,
): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const request = makeRequest();
    request.open('GET', url);
    request.responseType = 'arraybuffer';
    request.onload = () => {
      // A custom scheme answers 200; a missing file there or over http is any other status.
      if (request.status === 200 && isBytes(request.response)) resolve(request.response);
      else reject(new Error(`${url}: ${request.status}`));
    };
    request.onerror = () => reject(new Error(`${url}: not readable`));
    request.send();
  });
}

/** One of the client's own JSON files, parsed. */
export async function readAppJson(url: string, makeRequest?: () => FileRequest): Promise<unknown> {
  return JSON.parse(new TextDecoder().decode(await readAppFile(url, makeRequest))) as unknown;
}

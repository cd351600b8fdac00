import type { GatewayEvent, ReadySnapshot } from '@jabberden/contract';

// Where the API client and the gateway client plug into the session. Until they
// are plugged, the session works against quiet stand-ins (no requests, no
// connection), which is also what the tests use.

/** How the API client learns where to send, with which token, and whom to tell. */
export interface ApiSetup {
  baseUrl: () => string;
  token: () => string | null;
  /** An `unauthorized` failure while a token was sent; it gets the token that was sent. */
  onUnauthorized: (sentToken: string) => void;
  /** A `client_outdated` failure. */
  onOutdated: () => void;
}

export interface ApiPort {
  configure(setup: ApiSetup): void;
  /** `auth.logout` with the given token, abandoned after `timeoutMs`. */
  logout(token: string, timeoutMs: number): Promise<unknown>;
}

interface GatewayStart {
  serverUrl: string;
  token: string;
  clientVersion: string;
}

export type GatewayCloseReason = 'revoked' | 'unauthorized' | 'outdated';

export type GatewayStatus =
  | { state: 'idle' }
  | { state: 'connecting'; attempt: number }
  | { state: 'ready' }
  | { state: 'waiting'; attempt: number; retryAt: number }
  | { state: 'closed'; reason: GatewayCloseReason };

/** The gateway client as the session sees it; frames arrive already validated. */
export interface GatewayPort<Snapshot = ReadySnapshot> {
  start(config: GatewayStart): void;
  stop(): void;
  retryNow(): void;
  onReady(handler: (snapshot: Snapshot) => void): () => void;
  onAny(handler: (event: GatewayEvent) => void): () => void;
  onStatus(handler: (status: GatewayStatus) => void): () => void;
}

const unpluggedApi: ApiPort = {
  configure() {},
  logout: () => Promise.resolve(null),
};

const unpluggedGateway: GatewayPort = {
  start() {},
  stop() {},
  retryNow() {},
  onReady: () => () => {},
  onAny: () => () => {},
  onStatus: () => () => {},
};

let apiPort: ApiPort = unpluggedApi;
let gatewayPort: GatewayPort = unpluggedGateway;

/** Plugs the API client in; call before the client starts. */
export function plugApi(port: ApiPort): void {
  apiPort = port;
}

/** Plugs the gateway client in; call before the client starts. */
export function plugGateway(port: GatewayPort): void {
  gatewayPort = port;
}

export const api = (): ApiPort => apiPort;
export const gateway = (): GatewayPort => gatewayPort;

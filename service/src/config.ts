import { MeshIceServers, parse, programVersionPattern } from '@jabberden/contract';
import type { VoiceSettings } from './voice/index.ts';
import { parseArgs } from 'node:util';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readSettings, type BuildSettings } from '../../scripts/settings.mjs';

const repoRoot = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');

/** The build settings (build.env, each overridable by the environment). */
export function buildSettings(): BuildSettings {
  return readSettings(process.env);
}

/** The program's version, reported as the service's own and its default minimum client version. */
export const SERVER_VERSION = buildSettings().JABBERDEN_VERSION;

/** What one member's uploads may take on disk together: 1 GiB. */
export const UPLOAD_QUOTA_BYTES = 1024 * 1024 * 1024;
export const PROTOCOL = 1;

export interface ServiceConfig {
  /** 0 picks a free port */
  port: number;
  dataDir: string;
  /** the address members reach the service at; links are built on it. Defaults to the listening address. */
  publicUrl: string | null;
  minClientVersion: string;
  /** page origins allowed to call the API from another origin (the desktop host's page is always allowed) */
  allowOrigins: string[];
  seedDemo: boolean;
  /** give the owner a new generated password (printed once) and end its sessions */
  resetOwnerPassword?: boolean;
  name: string;
  /** off only for test tooling that signs in far more often than a person would */
  rateLimits: boolean;
  /**
   * Tests: an answer that fails its record is a 500. Otherwise (the default) a list
   * element that fails is logged and left out, so one bad stored record fails alone.
   */
  strictAnswers?: boolean;
  /** how many bytes of uploads one member may keep stored (default UPLOAD_QUOTA_BYTES) */
  uploadQuotaBytes?: number;
  /** the built browser client served at / */
  clientDist: string;
  /** print one JSON line with the address and the seeded credentials (for test fixtures) */
  statusJson: boolean;
  identifyTimeoutMs?: number;
  idleTimeoutMs?: number;
  serverPingIntervalMs?: number;
  /** voice rooms: a LiveKit server, or the service's own mesh with these ICE servers */
  voice?: VoiceSettings;
  /** where Dumpert items are looked up (default Dumpert's own API) */
  dumpertApi?: string;
}

/**
 * The voice settings from the environment, so that no secret shows on a command line:
 * `JABBERDEN_LIVEKIT_URL`, `JABBERDEN_LIVEKIT_API_KEY` and `JABBERDEN_LIVEKIT_API_SECRET`
 * (all three, or LiveKit is not used), `JABBERDEN_VOICE_SIGNING_KEY` (at least 32 bytes as
 * base64 or hex; a fresh key per start otherwise, which is enough since rooms do not survive
 * a restart) and `JABBERDEN_ICE_SERVERS` (a JSON list of ICE servers for mesh clients).
 */
export function voiceDefaults(env: NodeJS.ProcessEnv = process.env): VoiceSettings {
  const url = env.JABBERDEN_LIVEKIT_URL?.trim() ?? '';
  const apiKey = env.JABBERDEN_LIVEKIT_API_KEY?.trim() ?? '';
  const apiSecret = env.JABBERDEN_LIVEKIT_API_SECRET?.trim() ?? '';
  const some = [url, apiKey, apiSecret].filter(Boolean).length;
  if (some > 0 && some < 3)
    throw new Error(
      'JABBERDEN_LIVEKIT_URL, JABBERDEN_LIVEKIT_API_KEY and JABBERDEN_LIVEKIT_API_SECRET go together',
    );
  if (url && !/^(wss?|https?):\/\//.test(url))
    throw new Error(`JABBERDEN_LIVEKIT_URL: not a ws(s) or http(s) address: ${url}`);
  let signingKey: Buffer | null = null;
  const keyText = env.JABBERDEN_VOICE_SIGNING_KEY?.trim();
  if (keyText) {
    signingKey = /^[0-9a-f]+$/i.test(keyText)
      ? Buffer.from(keyText, 'hex')
      : Buffer.from(keyText, 'base64');
    if (signingKey.length < 32)
      throw new Error('JABBERDEN_VOICE_SIGNING_KEY: give at least 32 bytes (base64 or hex)');
  }
  let iceServers: VoiceSettings['iceServers'] = [];
  const iceText = env.JABBERDEN_ICE_SERVERS?.trim();
  if (iceText) {
    let value: unknown;
    try {
      value = JSON.parse(iceText);
    } catch {
      throw new Error('JABBERDEN_ICE_SERVERS: not JSON');
    }
    const parsed = parse(MeshIceServers, value);
    if (!parsed.ok) throw new Error('JABBERDEN_ICE_SERVERS: not a list of ICE servers');
    iceServers = parsed.value;
  }
  return {
    iceServers,
    livekit: url ? { url, apiKey, apiSecret } : null,
    signingKey,
  };
}

/** The desktop host serves the page from its own scheme; that origin is always allowed. */
export const HOST_PAGE_ORIGIN = 'jabberden-app://localhost';

export const usage = `Gebruik: npx tsx service/src/main.ts [opties]
  --port <n>                 poort op 127.0.0.1 (standaard 7580; 0 kiest een vrije)
  --data <map>               map voor de database en bestanden (standaard .data/)
  --public-url <adres>       adres waarop leden de dienst bereiken (voor links)
  --min-client-version <v>   laagste clientversie die nog mag verbinden (standaard ${SERVER_VERSION})
  --allow-origin <origin>    extra pagina-origin voor CORS (mag vaker)
  --name <naam>              naam van de groep (standaard Jabberden)
  --seed-demo                bij de eerste start ook leden, kanalen en berichten
  --reset-owner-password     geef de eigenaar een nieuw wachtwoord (één keer getoond)
  --client-dist <map>        de gebouwde browserclient (standaard client/dist)
  --no-rate-limits           geen limieten (alleen voor testgereedschap)
  --strict-answers           een antwoord dat niet klopt is een fout (voor tests)
  --status-json              meld adres en aanmeldgegevens als één JSON-regel
  --dumpert-api <adres>      waar Dumpert-filmpjes opgezocht worden (standaard die van Dumpert)

Spraak (uit de omgeving):
  JABBERDEN_LIVEKIT_URL, JABBERDEN_LIVEKIT_API_KEY, JABBERDEN_LIVEKIT_API_SECRET
                             spraakkamers op een LiveKit-server (alle drie, of geen)
  JABBERDEN_ICE_SERVERS      JSON-lijst van ICE-servers voor spraak zonder mediaserver
  JABBERDEN_VOICE_SIGNING_KEY
                             sleutel (base64 of hex, 32+ bytes) voor spraaktoegang;
                             zonder deze een nieuwe bij elke start
`;

export function parseCli(argv: string[]): ServiceConfig {
  const { values } = parseArgs({
    args: argv,
    options: {
      port: { type: 'string', default: '7580' },
      data: { type: 'string', default: resolve(repoRoot, '.data') },
      'public-url': { type: 'string' },
      'min-client-version': { type: 'string', default: SERVER_VERSION },
      'allow-origin': { type: 'string', multiple: true, default: [] },
      name: { type: 'string', default: 'Jabberden' },
      'seed-demo': { type: 'boolean', default: false },
      'reset-owner-password': { type: 'boolean', default: false },
      'no-rate-limits': { type: 'boolean', default: false },
      'strict-answers': { type: 'boolean', default: false },
      'status-json': { type: 'boolean', default: false },
      'client-dist': { type: 'string', default: resolve(repoRoot, 'client/dist') },
      'dumpert-api': { type: 'string' },
      help: { type: 'boolean', default: false },
    },
    strict: true,
  });
  if (values.help) {
    process.stdout.write(usage);
    process.exit(0);
  }
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535)
    throw new Error(`--port: not a port: ${values.port}`);
  const version = values['min-client-version'];
  if (!programVersionPattern.test(version)) {
    throw new Error(`--min-client-version: not x.y.z or x.y.z-pre: ${version}`);
  }
  const publicUrl = values['public-url'] ?? null;
  if (publicUrl !== null) assertOrigin(publicUrl, '--public-url', true);
  for (const o of values['allow-origin']) assertOrigin(o, '--allow-origin', false);
  const dumpertApi = values['dumpert-api'];
  if (dumpertApi !== undefined && !/^https?:\/\//.test(dumpertApi))
    throw new Error(`--dumpert-api: not an http(s) address: ${dumpertApi}`);
  if (dumpertApi !== undefined) assertOrigin(dumpertApi, '--dumpert-api', true);
  return {
    port,
    dataDir: resolve(values.data),
    publicUrl: publicUrl?.replace(/\/+$/, '') ?? null,
    minClientVersion: version,
    allowOrigins: values['allow-origin'],
    seedDemo: values['seed-demo'],
    resetOwnerPassword: values['reset-owner-password'],
    name: values.name,
    rateLimits: !values['no-rate-limits'],
    strictAnswers: values['strict-answers'],
    clientDist: resolve(values['client-dist']),
    statusJson: values['status-json'],
    voice: voiceDefaults(),
    ...(dumpertApi !== undefined ? { dumpertApi } : {}),
  };
}

function assertOrigin(value: string, flag: string, pathAllowed: boolean): void {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`${flag}: not an address: ${value}`);
  }
  const bare =
    (url.pathname === '' || url.pathname === '/') && url.search === '' && url.hash === '';
  if (!pathAllowed && (!bare || value.endsWith('/')))
    throw new Error(`${flag}: give an origin only: ${value}`);
}

import { programVersionPattern } from '@jabberden/contract';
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

// The test build of the host carrying the real client (client/dist, or the build named by
// JABBERDEN_CLIENT_DIST), built once into build/host-real (or the folder named by
// JABBERDEN_HOST_REAL_BUILD, so that runs with different client builds keep apart) for every
// test file that needs it.
// Import this before the harness: the harness drives the binary named in the environment.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { startService, type ServiceInstance, type ServiceOptions } from '../fixtures/service.ts';

const repoRoot = resolve(import.meta.dirname, '../..');
export const clientDist = process.env.JABBERDEN_CLIENT_DIST ?? join(repoRoot, 'client/dist');
const buildDir = resolve(repoRoot, process.env.JABBERDEN_HOST_REAL_BUILD ?? 'build/host-real');
export const realHostBinary = join(buildDir, 'jabberden');
export const haveClient = existsSync(join(clientDist, 'index.html'));

process.env.JABBERDEN_HOST_BINARY = realHostBinary;

/** Configures and builds the host (incremental: a second file finds it built). */
export function buildRealHost(): void {
  const run = (args: string[]) => {
    const r = spawnSync('cmake', args, { cwd: repoRoot, encoding: 'utf8' });
    if (r.status !== 0)
      throw new Error(`cmake ${args.join(' ')} failed:\n${r.stdout}\n${r.stderr}`);
  };
  run([
    '-S',
    'host',
    '-B',
    buildDir,
    '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
    '-DJABBERDEN_TEST_BUILD=ON',
    '-DJABBERDEN_BUILD_TESTS=OFF',
    `-DJABBERDEN_CLIENT_DIST=${clientDist}`,
  ]);
  run([
    '--build',
    buildDir,
    '-j',
    String(Math.max(2, Math.min(8, globalThis.navigator?.hardwareConcurrency ?? 2))),
  ]);
}

/**
 * Inside a describe: builds the host before its tests and runs a fresh development service
 * for them; the returned function gives that service. Options known only once an earlier hook
 * ran (a stand-in's address) can come as a function, read when the service starts.
 */
export function withRealHostAndService(
  options: ServiceOptions | (() => ServiceOptions) = {},
): () => ServiceInstance {
  let service: ServiceInstance | undefined;
  beforeAll(async () => {
    buildRealHost();
    const given = typeof options === 'function' ? options() : options;
    service = await startService({ rateLimits: false, ...given });
  }, 300_000);
  afterAll(async () => {
    await service?.stop();
  });
  return () => {
    if (!service) throw new Error('the service has not started');
    return service;
  };
}

/** A page script that signs in on the sign-in screen as a member would, by its labelled fields. */
export function signInScript(username: string, password: string): string {
  return `
    const fill = (label, value) => {
      const input = [...document.querySelectorAll('label')].find((l) => l.textContent === label).control;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    fill('Gebruikersnaam of e-mailadres', ${JSON.stringify(username)});
    fill('Wachtwoord', ${JSON.stringify(password)});
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Inloggen').click();`;
}

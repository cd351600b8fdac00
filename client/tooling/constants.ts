import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** Resolved build settings (build.env, each overridable from the environment). */
export function buildSettings(): Record<string, string> {
  const out = execFileSync(process.execPath, [join(repoRoot, 'scripts', 'settings.mjs')], {
    encoding: 'utf8',
  });
  return JSON.parse(out) as Record<string, string>;
}

/** The `define` table shared by the build and the unit tests. */
export function buildDefines(): Record<string, string> {
  const settings = buildSettings();
  return {
    // The program's version is a build setting too; its own constant is simply typed.
    __JABBERDEN_CLIENT_VERSION__: JSON.stringify(settings.JABBERDEN_VERSION),
    __JABBERDEN_SETTINGS__: JSON.stringify(settings),
  };
}

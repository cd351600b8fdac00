#!/usr/bin/env node
// Resolves the build settings: build.env at the repository root, each value
// overridable by an environment variable of the same name.
// Usage: node scripts/settings.mjs            -> JSON on stdout
//        node scripts/settings.mjs --cmake F  -> writes a CMake include file F
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
// The contract's programVersionPattern; the service's tests hold the two to one rule.
const VERSION = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?$/;

export function readSettings(env = process.env) {
  const text = readFileSync(join(root, 'build.env'), 'utf8');
  const settings = {};
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    if (eq < 1) throw new Error(`build.env: cannot read line "${line}"`);
    const key = line.slice(0, eq).trim();
    settings[key] = env[key] ?? line.slice(eq + 1).trim();
  }
  // An unreadable version would compare as 0.0.0, and every service would turn it away.
  if (!VERSION.test(settings.JABBERDEN_VERSION ?? '')) {
    throw new Error(
      `build.env: JABBERDEN_VERSION "${settings.JABBERDEN_VERSION ?? ''}" is not x.y.z or x.y.z-pre`,
    );
  }
  return settings;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const settings = readSettings();
  const i = process.argv.indexOf('--cmake');
  if (i > 0) {
    const file = process.argv[i + 1];
    mkdirSync(dirname(file), { recursive: true });
    const body = Object.entries(settings)
      .map(([k, v]) => `set(${k} [==[${v}]==])`)
      .join('\n');
    writeFileSync(file, body + '\n');
  } else {
    process.stdout.write(JSON.stringify(settings, null, 2) + '\n');
  }
}

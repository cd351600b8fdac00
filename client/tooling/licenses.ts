import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, sep } from 'node:path';
import type { Plugin } from 'vite';

/**
 * Ships the licence text of every package that ends up in the bundle under
 * /licenses/, so the embedded client carries its own notices (nothing is
 * fetched at run time).
 */
export function licenses(): Plugin {
  return {
    name: 'jabberden-licenses',
    apply: 'build',
    generateBundle(_options, bundle) {
      const packages = new Map<string, string>();
      for (const item of Object.values(bundle)) {
        if (item.type !== 'chunk') continue;
        for (const id of item.moduleIds) {
          const found = packageOf(id);
          if (found) packages.set(found.name, found.dir);
        }
      }
      const index: string[] = [];
      for (const [name, dir] of [...packages].sort(([a], [b]) => a.localeCompare(b))) {
        const file = licenceFile(dir);
        if (!file) {
          this.warn(`no licence file found for ${name}`);
          continue;
        }
        const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')) as {
          version?: string;
          license?: string;
        };
        const fileName = `licenses/${name.replace('@', '').replace('/', '__')}.txt`;
        this.emitFile({
          type: 'asset',
          fileName,
          source: `${name} ${pkg.version ?? ''}\n\n${readFileSync(file, 'utf8')}`,
        });
        index.push(`${name} ${pkg.version ?? ''} (${pkg.license ?? 'see file'}): /${fileName}`);
      }
      // Libraries compiled from their source at set-up (scripts/build-dsp) leave their
      // licence beside what they built, as {name}-COPYING.txt.
      for (const { name, file } of builtFromSource()) {
        const fileName = `licenses/${name}.txt`;
        this.emitFile({ type: 'asset', fileName, source: `${name}\n\n${readFileSync(file, 'utf8')}` });
        index.push(`${name} (built from its source at set-up): /${fileName}`);
      }
      this.emitFile({
        type: 'asset',
        fileName: 'licenses/index.txt',
        source:
          'Jabberden ships these libraries. Their licence texts are in this folder.\n' +
          'The interface uses the fonts of the operating system; none are bundled.\n\n' +
          index.join('\n') +
          '\n',
      });
    },
  };
}

const AUDIO_DIR = join(import.meta.dirname, '..', 'resources', 'audio');

function builtFromSource(): { name: string; file: string }[] {
  if (!existsSync(AUDIO_DIR)) return [];
  return readdirSync(AUDIO_DIR)
    .map((f) => /^([a-z0-9-]+)-COPYING\.txt$/.exec(f))
    .filter((m): m is RegExpExecArray => m !== null)
    .map((m) => ({ name: m[1]!, file: join(AUDIO_DIR, m[0]) }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

function packageOf(id: string): { name: string; dir: string } | null {
  const clean = id.replace(/^\0/, '').split('?')[0] ?? '';
  const marker = `${sep}node_modules${sep}`;
  const at = clean.lastIndexOf(marker);
  if (at < 0) return null;
  const rest = clean.slice(at + marker.length).split(sep);
  const first = rest[0];
  if (!first) return null;
  const parts = first.startsWith('@') ? [first, rest[1] ?? ''] : [first];
  return { name: parts.join('/'), dir: clean.slice(0, at + marker.length) + parts.join(sep) };
}

function licenceFile(dir: string): string | null {
  if (!existsSync(dir)) return null;
  const name = readdirSync(dir).find((f) => /^(licen[cs]e|copying)([-.][a-z0-9-]+)*(\.(md|txt))?$/i.test(f));
  return name ? join(dir, name) : null;
}

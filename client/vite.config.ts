import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { buildDefines } from './tooling/constants.ts';
import { licenses } from './tooling/licenses.ts';

const here = dirname(fileURLToPath(import.meta.url));

// One page (resources/index.html) built into dist/: index.html at the root,
// scripts, the stylesheet and images under /assets/, licence texts under /licenses/.
export default defineConfig({
  root: join(here, 'resources'),
  base: '/',
  publicDir: false,
  define: buildDefines(),
  oxc: { jsx: { runtime: 'automatic' } },
  plugins: [licenses()],
  server: { fs: { allow: [here, join(here, '..')] } },
  build: {
    outDir: join(here, 'dist'),
    emptyOutDir: true,
    assetsDir: 'assets',
    // Keep images as files: the icon and logo are served by the host like any asset.
    assetsInlineLimit: 0,
    target: 'es2022',
    sourcemap: false,
    // One bundle for the embedded client; size is watched by its benchmarks, not here.
    chunkSizeWarningLimit: 1024,
    rolldownOptions: {
      // Radix marks its modules "use client"; that has no meaning in this bundle.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
});

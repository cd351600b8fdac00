import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import { buildDefines } from './tooling/constants.ts';
import { licenses } from './tooling/licenses.ts';

const here = dirname(fileURLToPath(import.meta.url));

// The page lives in resources/ beside the other resources; the build puts it at dist's root.
function pageAtRoot(): Plugin {
  return {
    name: 'jabberden-page-at-root',
    enforce: 'post',
    apply: 'build',
    generateBundle(_options, bundle) {
      const page = bundle['resources/index.html'];
      if (page) page.fileName = 'index.html';
    },
  };
}

// One page (resources/index.html) built into dist/: index.html at the root,
// scripts, the stylesheet and images under /assets/, licence texts under /licenses/.
// The development server shows it at /resources/index.html.
export default defineConfig({
  root: here,
  base: '/',
  publicDir: false,
  define: buildDefines(),
  oxc: { jsx: { runtime: 'automatic' } },
  plugins: [licenses(), pageAtRoot()],
  server: { fs: { allow: [here, join(here, '..')] } },
  build: {
    outDir: join(here, 'dist'),
    emptyOutDir: true,
    assetsDir: 'assets',
    // Keep images as files: the icon and logo are served by the host like any asset.
    assetsInlineLimit: 0,
    // The desktop window's engine is Chromium 102 (Qt WebEngine 6.4 on Debian 12).
    target: ['es2022', 'chrome102'],
    sourcemap: false,
    // One bundle for the embedded client; size is watched by its benchmarks, not here.
    chunkSizeWarningLimit: 1024,
    // One stylesheet, loaded with the page, whichever chunk a component's styles came with.
    cssCodeSplit: false,
    rolldownOptions: {
      input: join(here, 'resources', 'index.html'),
      // Radix marks its modules "use client"; that has no meaning in this bundle.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
});

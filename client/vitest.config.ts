import { defineConfig } from 'vitest/config';
import { buildDefines } from './tooling/constants.ts';

export default defineConfig({
  define: buildDefines(),
  oxc: { jsx: { runtime: 'automatic' } },
  test: {
    name: 'client',
    include: ['{core,chat,voice,soundboards,stage,library}/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['./core/testing/setup.ts'],
    passWithNoTests: true,
  },
});

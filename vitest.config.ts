import { defineConfig } from 'vitest/config';

// One run for every TypeScript package; each package keeps its own config.
export default defineConfig({
  test: {
    projects: ['contract', 'client', 'service'],
  },
});

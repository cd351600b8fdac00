import { defineConfig } from 'vitest/config';

// Smoke tests of the real host under Xvfb. scripts/test-host runs them after building the test
// build; they are not part of the unit-test projects.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    pool: 'forks',
  },
});

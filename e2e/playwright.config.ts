import { defineConfig } from '@playwright/test';

// Browser tests in Debian's Chromium; Playwright never downloads a browser here.
export default defineConfig({
  testDir: './browser',
  testMatch: '**/*.test.ts',
  outputDir: './test-results',
  fullyParallel: true,
  workers: process.env.CI ? 2 : 4,
  retries: 0,
  reporter: [['list']],
  timeout: 30_000,
  use: {
    browserName: 'chromium',
    headless: true,
    locale: 'nl-NL',
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
        // members on one machine reach each other over the loopback address
        '--allow-loopback-in-peer-connection',
      ],
    },
    trace: 'retain-on-failure',
  },
});

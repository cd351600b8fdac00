// Build constants, replaced by Vite at build time (see vite.config.ts).
declare const __JABBERDEN_CLIENT_VERSION__: string;
declare const __JABBERDEN_SETTINGS__: Readonly<Record<string, string>>;

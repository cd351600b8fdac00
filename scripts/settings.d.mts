/** The resolved build settings; JABBERDEN_VERSION is always there, checked as a version. */
export type BuildSettings = Readonly<Record<string, string>> & {
  readonly JABBERDEN_VERSION: string;
};

/** build.env at the repository root, each value overridable by the variable of its name in `env`. */
export function readSettings(env?: Readonly<Record<string, string | undefined>>): BuildSettings;

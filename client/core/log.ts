// The client's log: the web view's console, which the host forwards to its error output.
export const log = {
  error(message: string, cause?: unknown): void {
    if (cause === undefined) console.error(message);
    else console.error(message, cause);
  },
  warn(message: string, cause?: unknown): void {
    if (cause === undefined) console.warn(message);
    else console.warn(message, cause);
  },
};

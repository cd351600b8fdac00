// The host commands the client calls, with the arguments it sends: host-commands.json is the
// one list. The type checker holds every call to it, and the host's unit tests check each
// entry against the host's own command table, so a name or an argument the host does not
// know fails a build instead of a call in the field.
import type commands from './host-commands.json';

export type HostCommand = keyof typeof commands;

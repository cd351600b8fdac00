// Text patterns of values, in a module without the record library: the client's first chunk
// (the bridge that reads deep links) needs them before anything else is loaded.
export const invitePattern = /^[A-Za-z0-9_-]{1,64}$/;

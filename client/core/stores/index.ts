// The client's core stores; `coreStores` lists them in the order events must reach them.
export * from './users.ts';
export * from './channels.ts';
export * from './voice.ts';
export * from './stages.ts';
export * from './watchers.ts';
export * from './connection.ts';
export * from './ordering.ts';
export { coreStores, registerCoreStore, type EventContext } from './registry.ts';

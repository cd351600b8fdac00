// The client's core stores. Importing this module registers every one of them
// with the gateway dispatch, in the order events must reach them.
export * from './users.ts';
export * from './channels.ts';
export * from './voice.ts';
export * from './stages.ts';
export * from './watchers.ts';
export * from './connection.ts';
export * from './ordering.ts';
export {
  coreStores,
  registerCoreStore,
  type CoreStoreHooks,
  type EventContext,
} from './registry.ts';

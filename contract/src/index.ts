export * from './limits.ts';
export * from './codes.ts';
export * from './roles.ts';
export * from './schema.ts';
export * from './values.ts';
export * from './hosts.ts';
export * from './emoji.ts';
export * from './records/index.ts';

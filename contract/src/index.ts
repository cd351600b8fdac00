export * from './limits.ts';
export * from './codes.ts';
export * from './roles.ts';
export * from './schema.ts';
export * from './values.ts';

// Message markup: parser, plain-text excerpts and the rules links and mentions follow. Shared by
// the client (display, notifications, search) and the service (reply previews), so it stays
// free of the DOM and of Node; the renderer lives in the client.
export type * from './types.ts';
export { BLOCK_TYPES, INLINE_TYPES } from './types.ts';
export { parseMarkup } from './blocks.ts';
export { parseInline, MAX_DEPTH } from './inline.ts';
export {
  excerpt,
  plainText,
  EXCERPT_NOTIFICATION,
  EXCERPT_REPLY,
  EXCERPT_SEARCH,
  SPOILER_EXCERPT,
} from './excerpt.ts';
export { isSafeLinkUrl, candidatesOf, MAX_LINK_URL } from './rules.ts';

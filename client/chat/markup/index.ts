// Message markup: parser, excerpts and the rules links and mentions follow. No React here;
// the renderer lives in MessageMarkup.tsx.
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

// Message markup for the chat: the parser and excerpts are the contract's (the service builds
// reply previews with the same rules); the React renderer is MessageMarkup.tsx.
export type {
  Block,
  CodeBlock,
  EmphasisNode,
  EmphasisType,
  InlineCodeNode,
  InlineNode,
  LinkNode,
  MentionNode,
  ParagraphBlock,
  QuoteBlock,
  TextNode,
} from '@jabberden/contract';
export {
  BLOCK_TYPES,
  INLINE_TYPES,
  parseMarkup,
  parseInline,
  MAX_DEPTH,
  excerpt,
  plainText,
  EXCERPT_NOTIFICATION,
  EXCERPT_REPLY,
  EXCERPT_SEARCH,
  SPOILER_EXCERPT,
  isSafeLinkUrl,
  candidatesOf,
  MAX_LINK_URL,
} from '@jabberden/contract';

// The node types a message's markup can produce. Nothing else ever comes out of the parser,
// so the renderer only has to know how to show these safely.

export type EmphasisType = 'strong' | 'em' | 'strike' | 'spoiler';

export interface TextNode {
  type: 'text';
  text: string;
}

export interface EmphasisNode {
  type: EmphasisType;
  children: InlineNode[];
}

export interface InlineCodeNode {
  type: 'code';
  text: string;
}

export interface LinkNode {
  type: 'link';
  /** Always an HTTPS URL without user name or password. */
  url: string;
  /** The parsed label, or one text node holding the URL for a bare link. */
  children: InlineNode[];
}

export interface MentionNode {
  type: 'mention';
  /** The name as typed, without "@". */
  typed: string;
  /** Usernames to try, in order; never empty. */
  candidates: string[];
}

export type InlineNode = TextNode | EmphasisNode | InlineCodeNode | LinkNode | MentionNode;

export interface ParagraphBlock {
  type: 'paragraph';
  children: InlineNode[];
}

export interface QuoteBlock {
  type: 'quote';
  children: InlineNode[];
}

export interface CodeBlock {
  type: 'code';
  text: string;
}

export type Block = ParagraphBlock | QuoteBlock | CodeBlock;

export const INLINE_TYPES: ReadonlySet<InlineNode['type']> = new Set([
  'text',
  'strong',
  'em',
  'strike',
  'spoiler',
  'code',
  'link',
  'mention',
]);

export const BLOCK_TYPES: ReadonlySet<Block['type']> = new Set(['paragraph', 'quote', 'code']);

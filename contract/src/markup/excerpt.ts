// Plain-text excerpts of message content for replies, notifications and search results.
import type { Block, InlineNode } from './types.ts';
import { parseMarkup } from './blocks.ts';

export const EXCERPT_NOTIFICATION = 140;
export const EXCERPT_REPLY = 200;
export const EXCERPT_SEARCH = 240;

/** What a spoiler shows in plain text, whatever it hides. */
export const SPOILER_EXCERPT = '▒▒▒';

function flatten(nodes: readonly InlineNode[], out: string[]): void {
  for (const node of nodes) {
    switch (node.type) {
      case 'text':
      case 'code':
        out.push(node.text);
        break;
      case 'mention':
        out.push('@', node.typed);
        break;
      case 'spoiler':
        out.push(SPOILER_EXCERPT);
        break;
      default:
        flatten(node.children, out);
    }
  }
}

/** The plain text of parsed blocks, before any shortening. */
export function plainText(blocks: readonly Block[]): string {
  const parts = blocks.map((block) => {
    if (block.type === 'code') return block.text;
    const out: string[] = [];
    flatten(block.children, out);
    return out.join('');
  });
  return parts.join('\n').trim().replace(/\s+/g, ' ').trim();
}

/** The excerpt of `content` at most `max` UTF-16 code units long (an ellipsis marks a cut). */
export function excerpt(content: string, max: number): string {
  const text = plainText(parseMarkup(content));
  if (text.length <= max) return text;
  let kept = text.slice(0, Math.max(0, max - 1));
  // Never leave half of a surrogate pair at the cut.
  const last = kept.charCodeAt(kept.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) kept = kept.slice(0, -1);
  return kept.trimEnd() + '…';
}

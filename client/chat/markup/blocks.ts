// Splits message text into code blocks, quotes and paragraphs; inline markup is parsed per block.
import type { Block } from './types.ts';
import { parseInline } from './inline.ts';

const OPEN_FENCE = /^```[A-Za-z0-9_+#.-]{0,24}[ \t]*$/;
const CLOSE_FENCE = /^```[ \t]*$/;
const QUOTE = /^[ \t]*>[ \t]?/;
const BLANK = /^[ \t]*$/;

/** Parses message content into blocks of inline nodes. Never throws. */
export function parseMarkup(content: string): Block[] {
  const lines = content.replace(/\r\n?/g, '\n').split('\n');
  // For every line, the next line at or after it that can close a fence (-1: none), so an
  // unclosed fence costs nothing however many lines follow it.
  const nextClose = new Int32Array(lines.length + 1);
  nextClose[lines.length] = -1;
  for (let i = lines.length - 1; i >= 0; i--) {
    nextClose[i] = CLOSE_FENCE.test(lines[i]!) ? i : nextClose[i + 1]!;
  }

  const blocks: Block[] = [];
  let paragraph: string[] = [];
  let quote: string[] = [];

  const closeParagraph = () => {
    let from = 0;
    let to = paragraph.length;
    while (from < to && BLANK.test(paragraph[from]!)) from++;
    while (to > from && BLANK.test(paragraph[to - 1]!)) to--;
    if (from < to) {
      blocks.push({
        type: 'paragraph',
        children: parseInline(paragraph.slice(from, to).join('\n')),
      });
    }
    paragraph = [];
  };
  const closeQuote = () => {
    if (quote.length > 0) blocks.push({ type: 'quote', children: parseInline(quote.join('\n')) });
    quote = [];
  };

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    if (line.startsWith('```') && OPEN_FENCE.test(line)) {
      const close = nextClose[i + 1]!;
      if (close >= 0) {
        closeParagraph();
        closeQuote();
        blocks.push({ type: 'code', text: lines.slice(i + 1, close).join('\n') });
        i = close;
        continue;
      }
    }
    const q = QUOTE.exec(line);
    if (q) {
      closeParagraph();
      quote.push(line.slice(q[0].length));
    } else {
      closeQuote();
      paragraph.push(line);
    }
  }
  closeParagraph();
  closeQuote();
  return blocks;
}

// Splits message text into code blocks, quotes and paragraphs; inline markup is parsed per block.
import type { Block } from './types.ts';
import { parseInline } from './inline.ts';

const OPEN_FENCE = /^```[A-Za-z0-9_+#.-]{0,24}[ \t]*$/;
const CLOSE_FENCE = /^```[ \t]*$/;
const QUOTE = /^[ \t]*>[ \t]?/;
const BLANK = /^[ \t]*$/;

/** Adds the pending paragraph without its blank first and last lines, if anything is left. */
function closeParagraph(blocks: Block[], lines: string[]): void {
  let from = 0;
  let to = lines.length;
  while (from < to && BLANK.test(lines[from]!)) from++;
  while (to > from && BLANK.test(lines[to - 1]!)) to--;
  if (from < to) {
    blocks.push({ type: 'paragraph', children: parseInline(lines.slice(from, to).join('\n')) });
  }
  lines.length = 0;
}

function closeQuote(blocks: Block[], lines: string[]): void {
  if (lines.length > 0) blocks.push({ type: 'quote', children: parseInline(lines.join('\n')) });
  lines.length = 0;
}

/** Parses message content into blocks of inline nodes. Never throws. */
export function parseMarkup(content: string): Block[] {
  const lines = (content.includes('\r') ? content.replace(/\r\n?/g, '\n') : content).split('\n');
  // For every line, the next line at or after it that can close a fence (-1: none), so an
  // unclosed fence costs nothing however many lines follow it.
  const nextClose = new Int32Array(lines.length + 1);
  nextClose[lines.length] = -1;
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i]!;
    nextClose[i] = line.startsWith('```') && CLOSE_FENCE.test(line) ? i : nextClose[i + 1]!;
  }

  const blocks: Block[] = [];
  const paragraph: string[] = [];
  const quote: string[] = [];
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    if (line.startsWith('```') && OPEN_FENCE.test(line)) {
      const close = nextClose[i + 1]!;
      if (close >= 0) {
        closeParagraph(blocks, paragraph);
        closeQuote(blocks, quote);
        blocks.push({ type: 'code', text: lines.slice(i + 1, close).join('\n') });
        i = close;
        continue;
      }
    }
    const q = QUOTE.exec(line);
    if (q) {
      closeParagraph(blocks, paragraph);
      quote.push(line.slice(q[0].length));
    } else {
      closeQuote(blocks, quote);
      paragraph.push(line);
    }
  }
  closeParagraph(blocks, paragraph);
  closeQuote(blocks, quote);
  return blocks;
}

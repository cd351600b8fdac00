/** The text with `emoji` in place of the selection, and the caret just after it. */
export function insertAtSelection(
  text: string,
  selection: { start: number; end: number },
  emoji: string,
): { text: string; caret: number } {
  const start = Math.max(0, Math.min(selection.start, selection.end, text.length));
  const end = Math.min(text.length, Math.max(selection.start, selection.end));
  return { text: text.slice(0, start) + emoji + text.slice(end), caret: start + emoji.length };
}

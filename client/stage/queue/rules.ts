// The queue's rules without a DOM: where a dropped row goes, and the clear question.

export type DropEdge = 'upper' | 'lower';

/**
 * The index a row moves to when dragged from `from` and dropped on the `edge` half of
 * the row at `target`; null when it would stay where it is.
 */
export function dropIndex(from: number, target: number, edge: DropEdge): number | null {
  const k = edge === 'upper' ? target : target + 1;
  const to = from < k ? k - 1 : k;
  return to === from ? null : to;
}

/** The half of a row a pointer at `y` is over. */
export const edgeAt = (y: number, top: number, height: number): DropEdge =>
  y < top + height / 2 ? 'upper' : 'lower';

/** What "Wachtrij leegmaken?" says for a queue of `n`. */
export const clearText = (n: number): string =>
  n === 1
    ? 'Het ene ding dat nog klaarstaat, gaat eruit, voor iedereen. Wat nu speelt, speelt door.'
    : `De ${n.toLocaleString('nl-NL')} dingen die nog klaarstaan, gaan eruit, voor iedereen. Wat nu speelt, speelt door.`;

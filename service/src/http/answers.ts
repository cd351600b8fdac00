// Answers checked against their records before they go out.
import type { z } from 'zod';

type AnswerCheck =
  { ok: true; value: unknown; leftOut: LeftOut[] } | { ok: false; issues: z.core.$ZodIssue[] };

/** A list element left out of an answer: where it stood and the field that failed. */
interface LeftOut {
  /** the element, such as `users.3` */
  element: string;
  /** the failing field, such as `users.3.displayName` */
  field: string;
  message: string;
}

// Each round leaves out the elements that failed; an element that hid another fault
// behind it takes another round. A fault outside every list cannot be left out.
const ROUNDS = 3;

/**
 * Checks `value` against `schema`. Strict: any fault fails the answer. Otherwise a list
 * element that fails is left out, so one bad stored record cannot fail a whole list;
 * a fault outside every list (a single-record answer) still fails it.
 */
export function checkAnswer(schema: z.ZodType, value: unknown, strict: boolean): AnswerCheck {
  let current = value;
  const leftOut: LeftOut[] = [];
  for (let round = 0; ; round++) {
    const r = schema.safeParse(current);
    if (r.success) return { ok: true, value: current, leftOut };
    if (strict || round === ROUNDS) return { ok: false, issues: r.error.issues };
    const drops = new Map<string, { list: PropertyKey[]; index: number }>();
    for (const issue of r.error.issues) {
      const at = issue.path.findIndex((k) => typeof k === 'number');
      if (at < 0) return { ok: false, issues: r.error.issues };
      const list = issue.path.slice(0, at);
      const index = issue.path[at] as number;
      const element = [...list, index].map(String).join('.');
      if (!drops.has(element)) {
        drops.set(element, { list, index });
        leftOut.push({ element, field: issue.path.map(String).join('.'), message: issue.message });
      }
    }
    // A copy: the caller's value may be shared (a stored view, an event).
    current = structuredClone(current);
    // Highest index first, so each removal leaves the other indexes of its list in place.
    const ordered = [...drops.values()].sort((a, b) => b.index - a.index);
    for (const { list, index } of ordered) {
      const target = list.reduce<unknown>(
        (v, k) => (v as Record<PropertyKey, unknown>)[k],
        current,
      );
      (target as unknown[]).splice(index, 1);
    }
  }
}

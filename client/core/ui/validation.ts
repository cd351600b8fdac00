import { limits, parse, type Issue } from '@jabberden/contract';

// Forms check their values with the contract's record for what they send, before anything
// is sent. A broken bound is worded by the form; any other rule (a character the field may
// not hold) speaks with the record's own Dutch message.

/** One error text per field. */
export type FieldErrors<F extends string> = Partial<Record<F, string>>;

/** A form's words for the rules of one field; a rule without words gets the record's message. */
export interface FieldWords {
  /** the value is empty */
  empty?: string;
  /** shorter than the record allows */
  short?: string;
  /** longer than the record allows */
  long?: string;
  /** any other rule */
  rule?: string;
}

interface FieldRule {
  /** the field of the record, at its top level */
  path: string;
  words?: FieldWords;
}

type Parsed<S extends Parameters<typeof parse>[0]> = Extract<
  ReturnType<typeof parse<S>>,
  { ok: true }
>['value'];

type RecordCheck<T, F extends string> =
  { ok: true; value: T } | { ok: false; errors: FieldErrors<F> };

const sentence = (message: string) => `${message}.`;
const at = (issues: readonly Issue[], path: string) =>
  issues.filter((i) => i.path.map(String).join('.') === path);

/**
 * Parses `candidate` (the body as it would go out) with `record`. On failure every form
 * field of `fields` gets the first that applies of: empty, too short, too long, any other
 * rule. A failure may leave every form field without an error: the record broke elsewhere.
 */
export function checkWith<S extends Parameters<typeof parse>[0], F extends string>(
  record: S,
  candidate: Readonly<Record<string, unknown>>,
  fields: Readonly<Partial<Record<F, FieldRule>>>,
): RecordCheck<Parsed<S>, F> {
  const parsed = parse(record, candidate);
  if (parsed.ok) return { ok: true, value: parsed.value };
  const errors: FieldErrors<F> = {};
  for (const [field, rule] of Object.entries(fields) as Array<[F, FieldRule | undefined]>) {
    if (!rule) continue;
    const found = at(parsed.issues, rule.path);
    if (found.length === 0) continue;
    const words = rule.words ?? {};
    const short = found.find((i) => i.code === 'too_small');
    const long = found.find((i) => i.code === 'too_big');
    const other = found.find((i) => i !== short && i !== long);
    if (words.empty !== undefined && candidate[rule.path] === '') errors[field] = words.empty;
    else if (short) errors[field] = words.short ?? sentence(short.message);
    else if (long) errors[field] = words.long ?? sentence(long.message);
    else if (other) errors[field] = words.rule ?? sentence(other.message);
  }
  return { ok: false, errors };
}

const NUMBER_WORDS = (
  'nul één twee drie vier vijf zes zeven acht negen tien elf twaalf dertien veertien ' +
  'vijftien zestien zeventien achttien negentien twintig'
).split(' ');

/** A small count written out, as Dutch prose has it ("tien"); a larger one in digits. */
const inWords = (n: number): string => NUMBER_WORDS[n] ?? String(n);

/** The hint under every new-password field. */
export const PASSWORD_HINT = `Minstens ${inWords(limits.passwordMin)} tekens.`;

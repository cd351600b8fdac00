import { limits } from '@jabberden/contract';
import { formatSize } from './size.ts';

// Which of a batch of files a draft takes, and what the member is told about the rest.

export interface AttachOutcome<F> {
  admitted: F[];
  /** null when every file fit. */
  notice: string | null;
}

type Sized = { name: string; size: number };

const maxSize = formatSize(limits.uploadMaxBytes);
const maxCount = limits.attachmentsPerMessage;

export function tooLargeText(refused: readonly Sized[]): string | null {
  if (refused.length === 0) return null;
  if (refused.length === 1) {
    const [file] = refused as [Sized];
    return `„${file.name}” is te groot (${formatSize(file.size)}). Het maximum is ${maxSize}.`;
  }
  return `${refused.length} bestanden zijn te groot; het maximum is ${maxSize} per bestand.`;
}

export function skippedText(skipped: number): string | null {
  if (skipped <= 0) return null;
  const rest =
    skipped === 1 ? 'één bestand is niet toegevoegd' : `${skipped} bestanden zijn niet toegevoegd`;
  return `Er passen ${maxCount} bijlagen in een bericht, dus ${rest}.`;
}

/** Too large files are refused; of the others, those that still fit in the message are taken. */
export function attachRule<F extends Sized>(
  attached: number,
  files: readonly F[],
): AttachOutcome<F> {
  const refused = files.filter((f) => f.size > limits.uploadMaxBytes);
  const fitting = files.filter((f) => f.size <= limits.uploadMaxBytes);
  const room = Math.max(0, maxCount - attached);
  const admitted = fitting.slice(0, room);
  const parts = [tooLargeText(refused), skippedText(fitting.length - admitted.length)].filter(
    (t): t is string => t !== null,
  );
  return { admitted, notice: parts.length > 0 ? parts.join(' ') : null };
}

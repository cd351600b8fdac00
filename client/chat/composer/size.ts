// Byte sizes as members read them: B, kB, MB, GB by steps of 1024, one decimal
// (with a Dutch comma) below 10 of a unit, whole numbers from 10 up; bytes are
// always whole.

const UNITS = ['B', 'kB', 'MB', 'GB'] as const;
const oneDecimal = new Intl.NumberFormat('nl-NL', { maximumFractionDigits: 1 });
const whole = new Intl.NumberFormat('nl-NL', { maximumFractionDigits: 0 });

export function formatSize(bytes: number): string {
  let value = Math.max(0, bytes);
  let unit = 0;
  while (unit < UNITS.length - 1 && value >= 1024) {
    value /= 1024;
    unit++;
  }
  // 9.96 kB rounds to "10": that is a whole number already, not "10,0".
  if (unit > 0 && value < 10 && Math.round(value * 10) / 10 < 10)
    return `${oneDecimal.format(value)} ${UNITS[unit]}`;
  // 1023.6 B (or kB) would read "1024 B": the next unit says it better.
  if (Math.round(value) >= 1024 && unit < UNITS.length - 1) return `1 ${UNITS[unit + 1]}`;
  return `${whole.format(Math.round(value))} ${UNITS[unit]}`;
}

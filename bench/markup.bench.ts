// Markup parser throughput on 10,000 realistic chat messages, plus hostile worst cases.
import { excerpt, parseMarkup } from '@jabberden/contract';
import { rng } from '../contract/tests/markup-fuzzing.ts';

const next = rng(31122026);
const pick = <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)]!;

const WORDS = (
  'ik jij we ze het een de dat niet wel ook nog even gewoon vanavond morgen spelen kijken ' +
  'muziek stream lekker haha echt zeker misschien klopt mooi goed slecht snel later eerst ' +
  'waarom wanneer hoe wie wat kanaal voice server link video liedje playlist nieuwe oude'
).split(' ');
const NAMES = ['piet', 'Anna', 'jo.vd', 'sanne_b', 'Kees', 'mo-22'];
const URLS = [
  'https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s',
  'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC',
  'https://nl.wikipedia.org/wiki/Haarlem_(stad)',
  'https://www.dumpert.nl/item/100_abc',
  'https://example.com/pad/naar/iets?x=1',
];

function sentence(words: number): string {
  const out: string[] = [];
  for (let i = 0; i < words; i++) {
    const r = next();
    let w = pick(WORDS);
    if (r < 0.05) w = `**${w}**`;
    else if (r < 0.08) w = `_${w}_`;
    else if (r < 0.1) w = `\`${w}\``;
    else if (r < 0.11) w = `~~${w}~~`;
    else if (r < 0.12) w = `||${w}||`;
    else if (r < 0.16) w = `@${pick(NAMES)}`;
    else if (r < 0.19) w = pick(URLS);
    else if (r < 0.2) w = `[${w}](${pick(URLS)})`;
    out.push(w);
  }
  return out.join(' ') + pick(['', '.', '!', '?', ' :)']);
}

function message(): string {
  const r = next();
  if (r < 0.55) return sentence(2 + Math.floor(next() * 12));
  if (r < 0.8) return [sentence(5), sentence(8), sentence(4)].join('\n');
  if (r < 0.9) return `> ${sentence(8)}\n> ${sentence(6)}\n${sentence(6)}`;
  if (r < 0.97)
    return `${sentence(4)}\n\`\`\`ts\nconst x = a * b; // _niet_ schuin\nfor (const y of z) log(y);\n\`\`\`\n${sentence(3)}`;
  // A few long ones, near the 4000-character limit.
  let long = '';
  while (long.length < 3600) long += sentence(20) + '\n';
  return long;
}

const messages = Array.from({ length: 10000 }, message);
const totalChars = messages.reduce((n, m) => n + m.length, 0);

function time(fn: () => void): number {
  const t0 = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

let sink = 0;
const parseAll = () => {
  for (const m of messages) sink += parseMarkup(m).length;
};
const excerptAll = () => {
  for (const m of messages) sink += excerpt(m, 200).length;
};

for (let i = 0; i < 3; i++) parseAll(); // warm up
const runs = Array.from({ length: 7 }, () => time(parseAll)).sort((a, b) => a - b);
const median = runs[3]!;
const excerptRuns = Array.from({ length: 5 }, () => time(excerptAll)).sort((a, b) => a - b);

console.log(
  `markup: ${messages.length} messages, ${(totalChars / messages.length).toFixed(0)} characters on average`,
);
console.log(
  `parse:   median ${median.toFixed(1)} ms per 10,000 → ${Math.round(messages.length / (median / 1000)).toLocaleString('en')} messages/s (${(totalChars / 1e6 / (median / 1000)).toFixed(1)} M chars/s)`,
);
console.log(
  `excerpt: median ${excerptRuns[2]!.toFixed(1)} ms per 10,000 → ${Math.round(messages.length / (excerptRuns[2]! / 1000)).toLocaleString('en')} messages/s`,
);

// Hostile messages at the 4000-character limit and at 25× that: time must grow linearly.
const hostile: Record<string, (n: number) => string> = {
  'unclosed *': (n) => '*a '.repeat(n / 3),
  'unclosed **': (n) => '**a '.repeat(n / 4),
  backticks: (n) => '`'.repeat(n),
  brackets: (n) => '[a](https://'.repeat(n / 12),
  'https runs': (n) => 'https://'.repeat(n / 8),
  parentheses: (n) => 'https://x.nl/' + '('.repeat(n / 2) + ')'.repeat(n / 2),
  'at signs': (n) => '@a'.repeat(n / 2),
  'marker mix': (n) => '_*~|'.repeat(n / 4),
};
for (const [name, make] of Object.entries(hostile)) {
  const small = make(4000);
  const big = make(100000);
  for (let i = 0; i < 3; i++) parseMarkup(small);
  const perSmall =
    time(() => {
      for (let i = 0; i < 50; i++) sink += parseMarkup(small).length;
    }) / 50;
  const perBig = time(() => {
    sink += parseMarkup(big).length;
  });
  console.log(
    `hostile ${name.padEnd(12)} 4000 chars ${perSmall.toFixed(3)} ms, 100000 chars ${perBig.toFixed(1)} ms`,
  );
}
if (sink < 0) console.log(sink);

import { describe, expect, it } from 'vitest';
import { excerpt, parseMarkup, type Block, type InlineNode } from '../src/index.ts';

// Small builders keep the expected trees readable.
const t = (text: string): InlineNode => ({ type: 'text', text });
const strong = (...children: InlineNode[]): InlineNode => ({ type: 'strong', children });
const em = (...children: InlineNode[]): InlineNode => ({ type: 'em', children });
const strike = (...children: InlineNode[]): InlineNode => ({ type: 'strike', children });
const spoiler = (...children: InlineNode[]): InlineNode => ({ type: 'spoiler', children });
const code = (text: string): InlineNode => ({ type: 'code', text });
const link = (url: string, ...children: InlineNode[]): InlineNode => ({
  type: 'link',
  url,
  children: children.length ? children : [t(url)],
});
const mention = (typed: string, ...candidates: string[]): InlineNode => ({
  type: 'mention',
  typed,
  candidates,
});
const p = (...children: InlineNode[]): Block => ({ type: 'paragraph', children });
const quote = (...children: InlineNode[]): Block => ({ type: 'quote', children });
const codeBlock = (text: string): Block => ({ type: 'code', text });

describe('blocks', () => {
  const cases: [string, string, Block[]][] = [
    ['empty content', '', []],
    ['blank lines only', ' \n\t\n', []],
    ['lines kept in one paragraph, blank edges dropped', '\n  \na\n\nb\n \n', [p(t('a\n\nb'))]],
    ['CR LF and lone CR become LF', 'a\r\nb\rc', [p(t('a\nb\nc'))]],
    [
      'fenced code with tag',
      'x\n```ts\nconst a = *1*;\n  `b`\n```\ny',
      [p(t('x')), codeBlock('const a = *1*;\n  `b`'), p(t('y'))],
    ],
    ['fence with trailing spaces on both lines', '```c++ \t\nint\n``` ', [codeBlock('int')]],
    ['empty code block', '```\n```', [codeBlock('')]],
    ['CR LF fences', '```\r\na\r\n```', [codeBlock('a')]],
    ['unclosed fence leaves plain lines', '```\n**a**', [p(t('```\n'), strong(t('a')))]],
    [
      '25-character tag is no fence',
      '```' + 'a'.repeat(25) + '\nx\n```',
      [p(t('```' + 'a'.repeat(25) + '\nx\n```'))],
    ],
    ['24-character tag is a fence', '```' + 'a'.repeat(24) + '\nx\n```', [codeBlock('x')]],
    ['tag with a space inside is no fence', '```a b\nx\n```', [p(t('```a b\nx\n```'))]],
    [
      'closing line of a fence may open the next one',
      '```\na\n```\nb\n```',
      [codeBlock('a'), p(t('b\n```'))],
    ],
    ['indented fence is no fence', ' ```\nx\n```', [p(t(' ```\nx\n```'))]],
    ['quote lines with and without a space', '> a\n>b\n  >\tc', [quote(t('a\nb\nc'))]],
    ['only one space after ">" is eaten', '>  a', [quote(t(' a'))]],
    ['empty quote line still makes a quote', '>', [quote()]],
    ['quote then paragraph then quote', '> a\nb\n> c', [quote(t('a')), p(t('b')), quote(t('c'))]],
    ['code fence inside a quote is a quote line', '> ```\n> x\n> ```', [quote(t('```\nx\n```'))]],
    ['fence closes a pending quote', '> q\n```\nc\n```', [quote(t('q')), codeBlock('c')]],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(parseMarkup(input)).toEqual(expected);
  });
});

describe('inline', () => {
  const cases: [string, string, InlineNode[]][] = [
    // emphasis
    ['strong', '**vet**', [strong(t('vet'))]],
    ['em with asterisks', 'een *schuin* woord', [t('een '), em(t('schuin')), t(' woord')]],
    ['em with underscores', '_hoi_', [em(t('hoi'))]],
    ['strike and spoiler', '~~weg~~ ||geheim||', [strike(t('weg')), t(' '), spoiler(t('geheim'))]],
    ['underscores inside a name stay text', 'snake_case_name', [t('snake_case_name')]],
    ['asterisk followed by a space opens nothing', '* a*', [t('* a*')]],
    ['closer after white space does not close', '*a *', [t('*a *')]],
    ['closer followed by a letter is passed over', '*a*b c*', [em(t('a*b c'))]],
    ['opener after a letter is no opener', 'a*b*', [t('a*b*')]],
    ['double asterisks span a line break', '**a\nb**', [strong(t('a\nb'))]],
    ['single asterisks do not', '*a\nb*', [t('*a\nb*')]],
    ['empty emphasis is text', '****', [t('****')]],
    ['marker at the very end opens nothing', 'a **', [t('a **')]],
    ['unclosed markers stay text', '**a ~~b ||c *d _e', [t('**a ~~b ||c *d _e')]],
    ['first acceptable closer wins', '**a**b**', [strong(t('a')), t('b**')]],
    ['triple asterisks', '***a***', [strong(t('*a')), t('*')]],
    ['doubled closer is skipped with its twin', '*a**b*', [em(t('a**b'))]],
    [
      'nesting of different markers',
      '**a _b ~~c~~_**',
      [strong(t('a '), em(t('b '), strike(t('c'))))],
    ],
    [
      'spoiler hides emphasis and a mention',
      '||*x* @anna||',
      [spoiler(em(t('x')), t(' '), mention('anna', 'anna'))],
    ],
    ['marker inside inline code is text', '*a `*` b*', [em(t('a '), code('*'), t(' b'))]],
    ['closer is never searched inside code', '**a `b**` c', [t('**a '), code('b**'), t(' c')]],
    [
      'closer is never searched inside a link',
      '*a https://x.nl/a*/b c*',
      [em(t('a '), link('https://x.nl/a*/b'), t(' c'))],
    ],
    [
      'trailing asterisk of a link can close',
      '*a https://x.nl/b* c',
      [em(t('a '), link('https://x.nl/b')), t(' c')],
    ],
    // inline code
    ['inline code', 'run `npm *test*` now', [t('run '), code('npm *test*'), t(' now')]],
    ['unclosed backtick', 'a ` b', [t('a ` b')]],
    ['double backtick is no code', '``', [t('``')]],
    ['code does not cross a line', '`a\nb`', [t('`a\nb`')]],
    ['code holds a link unparsed', '`https://x.nl`', [code('https://x.nl')]],
    // bare links
    [
      'bare link',
      'zie https://example.com/a?b=1#c nu',
      [t('zie '), link('https://example.com/a?b=1#c'), t(' nu')],
    ],
    ['scheme in upper case', 'HTTPS://EXAMPLE.COM', [link('HTTPS://EXAMPLE.COM')]],
    [
      'trailing punctuation is cut',
      'https://x.nl/a.,!?;:\'"',
      [link('https://x.nl/a'), t('.,!?;:\'"')],
    ],
    [
      'link in parentheses with a full stop keeps its own parentheses',
      'zie (https://nl.wikipedia.org/wiki/Foo_(bar)).',
      [t('zie ('), link('https://nl.wikipedia.org/wiki/Foo_(bar)'), t(').')],
    ],
    [
      'one surplus parenthesis at a time',
      '((https://x.nl/a)))',
      [t('(('), link('https://x.nl/a'), t(')))')],
    ],
    [
      'punctuation before the parenthesis',
      '(https://x.nl/a.)',
      [t('('), link('https://x.nl/a'), t('.)')],
    ],
    ['link ends at angle brackets', '<https://x.nl/a>', [t('<'), link('https://x.nl/a'), t('>')]],
    ['link after a letter is no link', 'xhttps://x.nl', [t('xhttps://x.nl')]],
    ['http stays text', 'http://example.com', [t('http://example.com')]],
    ['credentials stay text', 'https://user:pw@example.com', [t('https://user:pw@example.com')]],
    ['user name alone stays text', 'https://user@example.com/', [t('https://user@example.com/')]],
    ['scheme alone is no link', 'https://', [t('https://')]],
    ['javascript scheme stays text', 'javascript:alert(1)', [t('javascript:alert(1)')]],
    ['emphasis around a bare link', '**https://x.nl/a**', [strong(link('https://x.nl/a'))]],
    ['underscore emphasis around a link', '_https://x.nl_', [em(link('https://x.nl'))]],
    // labelled links
    ['labelled link', '[de site](https://x.nl/pad)', [link('https://x.nl/pad', t('de site'))]],
    [
      'balanced parentheses in its URL',
      '[a](https://x.nl/a_(b)) c',
      [link('https://x.nl/a_(b)', t('a')), t(' c')],
    ],
    [
      'unbalanced parenthesis: the bare link remains',
      '[a](https://x.nl/(b)',
      [t('[a]('), link('https://x.nl/(b)')],
    ],
    [
      'label with emphasis and a mention',
      '[**vet** @Jan](https://x.nl)',
      [link('https://x.nl', strong(t('vet')), t(' '), mention('Jan', 'jan'))],
    ],
    [
      'label with a backtick stays text in the label',
      '[`a`](https://x.nl)',
      [link('https://x.nl', t('`a`'))],
    ],
    ['label may not be empty', '[](https://x.nl)', [t('[]('), link('https://x.nl'), t(')')]],
    [
      'label of 300 characters',
      `[${'a'.repeat(300)}](https://x.nl)`,
      [link('https://x.nl', t('a'.repeat(300)))],
    ],
    [
      'label of 301 characters',
      `[${'a'.repeat(301)}](https://x.nl)`,
      [t(`[${'a'.repeat(301)}](`), link('https://x.nl'), t(')')],
    ],
    ['http URL in a label link', '[klik](http://x.nl)', [t('[klik](http://x.nl)')]],
    [
      'javascript URL in a label link',
      '[klik](javascript:alert(1))',
      [t('[klik](javascript:alert(1))')],
    ],
    [
      'white space ends the URL',
      '[a](https://x.nl b)',
      [t('[a]('), link('https://x.nl'), t(' b)')],
    ],
    [
      'label cannot cross a line',
      '[a\nb](https://x.nl)',
      [t('[a\nb]('), link('https://x.nl'), t(')')],
    ],
    [
      'closing marker in a label does not close outside it',
      '*a [b*](https://x.nl) c*',
      [em(t('a '), link('https://x.nl', t('b*')), t(' c'))],
    ],
    // mentions
    ['mention', 'hoi @anna!', [t('hoi '), mention('anna', 'anna'), t('!')]],
    [
      'capitalised mention with a full stop',
      'Vraag het @Piet.',
      [t('Vraag het '), mention('Piet.', 'piet.', 'piet')],
    ],
    [
      'mention in parentheses and with a comma',
      '(@jan), @kees,',
      [t('('), mention('jan', 'jan'), t('), '), mention('kees', 'kees'), t(',')],
    ],
    ['mention after a colon', 'cc:@jan', [t('cc:'), mention('jan', 'jan')]],
    [
      'at sign after letters is no mention',
      'mail piet@voorbeeld.nl',
      [t('mail piet@voorbeeld.nl')],
    ],
    ['at sign after an accented letter is no mention', 'é@jan', [t('é@jan')]],
    ['at sign after a digit of another script is no mention', '٣@jan', [t('٣@jan')]],
    [
      'at sign after a point, hyphen or underscore',
      '.@jan -@jan _@jan @@jan',
      [t('.@jan -@jan _@jan @@jan')],
    ],
    ['single letter is too short', '@a', [t('@a')]],
    ['name may not start with a point', '@.jan', [t('@.jan')]],
    ['over-long name is no mention', '@' + 'a'.repeat(25), [t('@' + 'a'.repeat(25))]],
    [
      'over-long only because of trailing points',
      '@' + 'a'.repeat(24) + '..',
      [mention('a'.repeat(24) + '..', 'a'.repeat(24))],
    ],
    ['trailing run of mixed punctuation', '@jan_-.', [mention('jan_-.', 'jan_-.', 'jan')]],
    ['mention inside emphasis', '**@jan**', [strong(mention('jan', 'jan'))]],
    ['at sign right after an underscore opener is no mention', '_@jan_', [em(t('@jan'))]],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(parseMarkup(input)).toEqual([p(...expected)]);
  });

  it('keeps six levels of nesting and shows the rest as text', () => {
    // Five emphasis levels, a link (the sixth), and inside its label two more levels that are
    // too deep: their markers stay text. Mentions still work at any depth.
    const input = '**a ~~b ||c *d _e [f **g ~~h~~** @jan](https://x.nl)_*||~~**';
    expect(parseMarkup(input)).toEqual([
      p(
        strong(
          t('a '),
          strike(
            t('b '),
            spoiler(
              t('c '),
              em(
                t('d '),
                em(t('e '), link('https://x.nl', t('f **g ~~h~~** '), mention('jan', 'jan'))),
              ),
            ),
          ),
        ),
      ),
    ]);
  });

  it('handles very long input in one piece', () => {
    const words = 'woord '.repeat(20000);
    expect(parseMarkup(words)).toEqual([p(t(words.trimEnd() + ' '))]);

    const stars = '*a '.repeat(20000);
    expect(parseMarkup(stars)).toEqual([p(t(stars))]);

    const url = 'https://x.nl/' + 'a'.repeat(1987);
    expect(url.length).toBe(2000);
    expect(parseMarkup(url)).toEqual([p(link(url))]);
    expect(parseMarkup(url + 'a')).toEqual([p(t(url + 'a'))]);
    // A long run of trailing dots is cut from the one link.
    expect(parseMarkup('https://x.nl' + '.'.repeat(50000))).toEqual([
      p(link('https://x.nl'), t('.'.repeat(50000))),
    ]);
  });
});

describe('excerpt', () => {
  const cases: [string, string, number, string][] = [
    ['plain text', 'hallo allemaal', 140, 'hallo allemaal'],
    ['markers are dropped', '**vet** en _schuin_ en ~~weg~~', 140, 'vet en schuin en weg'],
    ['a spoiler hides its content', 'het einde: ||hij sterft||', 140, 'het einde: ▒▒▒'],
    ['only a spoiler', '||geheim||', 140, '▒▒▒'],
    ['mentions keep the typed name', 'hoi @Piet.', 140, 'hoi @Piet.'],
    [
      'labelled link gives its label, bare link its URL',
      '[site](https://x.nl) https://y.nl',
      140,
      'site https://y.nl',
    ],
    [
      'code blocks give their text, blocks are joined',
      'zie:\n```\na  b\n```\n> quote',
      140,
      'zie: a b quote',
    ],
    ['white space collapses', '  a\n\n\tb   c  ', 140, 'a b c'],
    ['cut at n − 1 with an ellipsis', 'abcdefghij', 5, 'abcd…'],
    ['exactly n is not cut', 'abcde', 5, 'abcde'],
    ['white space before the ellipsis is trimmed', 'abc defgh', 5, 'abc…'],
    ['no half surrogate pair at the cut', 'abc😀def', 5, 'abc…'],
  ];
  it.each(cases)('%s', (_name, content, max, expected) => {
    expect(excerpt(content, max)).toBe(expected);
  });

  it('cuts long content to the length asked', () => {
    const long = 'een zin die zich herhaalt. '.repeat(50);
    for (const n of [140, 200, 240]) {
      const e = excerpt(long, n);
      expect(e.length).toBeLessThanOrEqual(n);
      expect(e.endsWith('…')).toBe(true);
      expect(long.startsWith(e.slice(0, -1))).toBe(true);
    }
  });
});

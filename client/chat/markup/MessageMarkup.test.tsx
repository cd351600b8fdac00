import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import {
  LINK_OPEN_FAILED,
  MessageMarkup,
  SPOILER_LABEL,
  type MarkupContext,
} from './MessageMarkup.tsx';
import { isSafeLinkUrl } from '@jabberden/contract';
import { randomText, rng } from '../../../contract/tests/markup-fuzzing.ts';

afterEach(cleanup);

const USERS = new Map([
  ['piet', { username: 'piet', displayName: 'Piet de Vries' }],
  ['anna', { username: 'anna', displayName: 'Anna' }],
  ['jo.', { username: 'jo.', displayName: 'Jo met punt' }],
  ['jo', { username: 'jo', displayName: 'Jo' }],
]);

function show(content: string, extra: Partial<MarkupContext> & { suffix?: string } = {}) {
  const ctx = {
    lookupUser: (name: string) => USERS.get(name),
    selfUsername: 'anna',
    openLink: vi.fn(),
    onLinkFailed: vi.fn(),
    ...extra,
  };
  const view = render(<MessageMarkup content={content} {...ctx} />);
  return { ...view, ctx };
}

// Everything the renderer may ever put into the page.
const ALLOWED_TAGS = new Set([
  'DIV',
  'P',
  'BLOCKQUOTE',
  'PRE',
  'CODE',
  'STRONG',
  'EM',
  'S',
  'SPAN',
  'A',
]);
const ALLOWED_ATTRIBUTES = new Set([
  'class',
  'href',
  'title',
  'target',
  'rel',
  'role',
  'tabindex',
  'aria-label',
  'aria-hidden',
  'inert',
]);

function expectOnlySafeElements(container: HTMLElement, input: string) {
  for (const el of container.querySelectorAll('*')) {
    expect(ALLOWED_TAGS.has(el.tagName), `${el.tagName} from ${JSON.stringify(input)}`).toBe(true);
    for (const attr of el.getAttributeNames()) {
      expect(ALLOWED_ATTRIBUTES.has(attr), `${attr} from ${JSON.stringify(input)}`).toBe(true);
    }
    if (el.tagName === 'A') {
      const href = el.getAttribute('href')!;
      expect(isSafeLinkUrl(href), href).toBe(true);
      expect(new URL(href).protocol).toBe('https:');
      expect(el.getAttribute('rel')).toBe('noopener noreferrer');
    }
  }
}

describe('MessageMarkup', () => {
  it('renders hostile input as text, and only the https link as an anchor', () => {
    const input = [
      '<script>alert(1)</script>',
      '<img src=x onerror=alert(1)>',
      '[klik](javascript:alert(1))',
      'http://onveilig.nl',
      'https://user:pw@x.nl',
      '&lt;b&gt; &amp;',
      'https://veilig.nl/pad',
    ].join(' ');
    const { container } = show(input);
    expect(container.querySelector('script, img, b')).toBeNull();
    expectOnlySafeElements(container, input);
    const anchors = container.querySelectorAll('a');
    expect([...anchors].map((a) => a.getAttribute('href'))).toEqual(['https://veilig.nl/pad']);
    expect(container.textContent).toBe(input);
  });

  it('renders random hostile input with nothing but the allowed elements', () => {
    const next = rng(4242);
    for (let round = 0; round < 300; round++) {
      const input = randomText(next, 30);
      const { container, unmount } = show(input);
      expectOnlySafeElements(container, input);
      unmount();
    }
  });

  it('opens links through the callback and never navigates itself', () => {
    const { ctx } = show('zie [de site](https://x.nl/a) of https://y.nl.');
    const labelled = screen.getByRole('link', { name: 'de site' });
    expect(labelled.getAttribute('title')).toBe('https://x.nl/a');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    labelled.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(ctx.openLink).toHaveBeenCalledWith('https://x.nl/a');
    fireEvent.click(screen.getByRole('link', { name: 'https://y.nl' }));
    expect(ctx.openLink).toHaveBeenLastCalledWith('https://y.nl');
    expect(ctx.onLinkFailed).not.toHaveBeenCalled();
  });

  it.each([
    ['rejects', () => Promise.reject(new Error('geen bridge'))],
    [
      'throws',
      () => {
        throw new Error('geen bridge');
      },
    ],
  ])('reports a link that could not open when opening %s', async (_how, openLink) => {
    const { ctx } = show('https://x.nl', { openLink });
    fireEvent.click(screen.getByRole('link'));
    await vi.waitFor(() => expect(ctx.onLinkFailed).toHaveBeenCalledWith(LINK_OPEN_FAILED));
  });

  it.each([
    [
      'resolves to the display name, keeping the full stop',
      'vraag @Piet.',
      'vraag @Piet de Vries.',
      'Piet de Vries (@piet)',
    ],
    [
      'prefers the first candidate that is a user',
      'hoi @jo.',
      'hoi @Jo met punt',
      'Jo met punt (@jo.)',
    ],
    ['shows the typed name without a match', 'hoi @Onbekend!', 'hoi @Onbekend!', null],
  ])('mention %s', (_name, content, text, title) => {
    const { container } = show(content);
    expect(container.textContent).toBe(text);
    const mention = container.querySelector('.markup-mention');
    expect(mention?.getAttribute('title') ?? null).toBe(title);
  });

  it('tints a mention of the signed-in member', () => {
    const { container } = show('@anna en @piet');
    const [anna, piet] = container.querySelectorAll('.markup-mention');
    expect(anna!.classList.contains('markup-mention-self')).toBe(true);
    expect(piet!.classList.contains('markup-mention-self')).toBe(false);
  });

  it('hides a spoiler until it is activated, by click or key', () => {
    for (const activate of [
      (el: HTMLElement) => fireEvent.click(el),
      (el: HTMLElement) => fireEvent.keyDown(el, { key: 'Enter' }),
      (el: HTMLElement) => fireEvent.keyDown(el, { key: ' ' }),
    ]) {
      const { container, ctx, unmount } = show('het einde: ||hij is [de dader](https://x.nl)||');
      const bar = screen.getByRole('button', { name: SPOILER_LABEL });
      expect(bar.getAttribute('tabindex')).toBe('0');
      expect(bar.querySelector('[aria-hidden="true"]')?.textContent).toBe('hij is de dader');
      // A link inside the hidden text reveals it rather than opening.
      expect(screen.queryByRole('link')).toBeNull();
      activate(bar);
      expect(screen.queryByRole('button', { name: SPOILER_LABEL })).toBeNull();
      expect(container.querySelector('[aria-hidden]')).toBeNull();
      expect(screen.getByRole('link', { name: 'de dader' })).toBeTruthy();
      expect(ctx.openLink).not.toHaveBeenCalled();
      unmount();
    }
  });

  it('does not open a link when the hidden spoiler around it is clicked', () => {
    const { container, ctx } = show('||https://x.nl||');
    fireEvent.click(container.querySelector('a')!);
    expect(ctx.openLink).not.toHaveBeenCalled();
    fireEvent.click(container.querySelector('a')!);
    expect(ctx.openLink).toHaveBeenCalledWith('https://x.nl');
  });

  it('renders blocks and puts the suffix at the end of the last one', () => {
    const { container } = render(
      <MessageMarkup
        content={'> citaat\n**vet**\n```\ncode <b>\n```\nslot'}
        suffix="(bewerkt)"
        lookupUser={() => undefined}
        openLink={() => undefined}
      />,
    );
    const root = container.firstElementChild!;
    expect([...root.children].map((el) => el.tagName)).toEqual(['BLOCKQUOTE', 'P', 'PRE', 'P']);
    expect(root.querySelector('pre')!.textContent).toBe('code <b>');
    expect(root.lastElementChild!.textContent).toBe('slot(bewerkt)');
  });

  it('puts the suffix after a final code block', () => {
    const { container } = render(
      <MessageMarkup
        content={'```\nx\n```'}
        suffix="(bewerkt)"
        lookupUser={() => undefined}
        openLink={() => undefined}
      />,
    );
    const root = container.firstElementChild!;
    expect([...root.children].map((el) => [el.tagName, el.textContent])).toEqual([
      ['PRE', 'x'],
      ['SPAN', '(bewerkt)'],
    ]);
  });
});

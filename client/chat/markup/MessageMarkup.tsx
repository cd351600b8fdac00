// Renders parsed message markup as React elements. Every piece of message text goes through
// React as a text child; there is no raw HTML anywhere, and a link only becomes an anchor
// after its URL passes the same safety check again.
import { useMemo, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import {
  isSafeLinkUrl,
  parseMarkup,
  type Block,
  type InlineNode,
  type MentionNode,
} from '@jabberden/contract';
import './markup.css';

export const SPOILER_LABEL = 'Verborgen tekst, klik om te tonen';
export const LINK_OPEN_FAILED = 'Deze link kon niet open. Kopieer hem en plak hem in je browser.';

/** What a mention needs to know about a user; the caller maps its member records onto this. */
interface MentionUser {
  username: string;
  displayName: string;
}

export interface MarkupContext {
  /** The known user with this username (the member list, disabled accounts included). */
  lookupUser: (username: string) => MentionUser | undefined;
  /** The signed-in member's username: mentions of them are tinted. */
  selfUsername?: string | null;
  /** Opens a URL in the system browser (the host bridge); may throw or reject on failure. */
  openLink: (url: string) => unknown;
  /** Told the Dutch message when opening a link failed (for a toast). */
  onLinkFailed?: (message: string) => void;
}

interface MessageMarkupProps extends MarkupContext {
  content: string;
  /** Shown at the end of the last block, such as "(bewerkt)". */
  suffix?: ReactNode;
  className?: string;
}

export function MessageMarkup({ content, suffix, className, ...ctx }: MessageMarkupProps) {
  const blocks = useMemo(() => parseMarkup(content), [content]);
  return (
    <div className={className ? `markup ${className}` : 'markup'}>
      <MarkupBlocks blocks={blocks} suffix={suffix} {...ctx} />
    </div>
  );
}

function MarkupBlocks({
  blocks,
  suffix,
  ...ctx
}: MarkupContext & { blocks: readonly Block[]; suffix?: ReactNode }) {
  const last = blocks.length - 1;
  const trailing = suffix != null && (last < 0 || blocks[last]!.type === 'code');
  return (
    <>
      {blocks.map((block, i) => {
        const end = i === last && !trailing ? suffix : null;
        switch (block.type) {
          case 'code':
            return (
              <pre key={i} className="markup-code-block">
                <code>{block.text}</code>
              </pre>
            );
          case 'quote':
            return (
              <blockquote key={i} className="markup-quote">
                {renderInline(block.children, ctx)}
                {end}
              </blockquote>
            );
          case 'paragraph':
            return (
              <p key={i} className="markup-paragraph">
                {renderInline(block.children, ctx)}
                {end}
              </p>
            );
        }
      })}
      {trailing ? <span className="markup-suffix">{suffix}</span> : null}
    </>
  );
}

function renderInline(nodes: readonly InlineNode[], ctx: MarkupContext): ReactNode[] {
  return nodes.map((node, i) => renderNode(node, i, ctx));
}

function renderNode(node: InlineNode, key: number, ctx: MarkupContext): ReactNode {
  switch (node.type) {
    case 'text':
      return node.text;
    case 'code':
      return (
        <code key={key} className="markup-code">
          {node.text}
        </code>
      );
    case 'strong':
      return (
        <strong key={key} className="markup-strong">
          {renderInline(node.children, ctx)}
        </strong>
      );
    case 'em':
      return (
        <em key={key} className="markup-em">
          {renderInline(node.children, ctx)}
        </em>
      );
    case 'strike':
      return (
        <s key={key} className="markup-strike">
          {renderInline(node.children, ctx)}
        </s>
      );
    case 'spoiler':
      return <Spoiler key={key}>{renderInline(node.children, ctx)}</Spoiler>;
    case 'link':
      return (
        <MarkupLink key={key} url={node.url} ctx={ctx}>
          {renderInline(node.children, ctx)}
        </MarkupLink>
      );
    case 'mention':
      return <Mention key={key} node={node} ctx={ctx} />;
    default:
      // Unreachable for parser output; anything else is dropped rather than shown.
      return null;
  }
}

function MarkupLink({
  url,
  ctx,
  children,
}: {
  url: string;
  ctx: MarkupContext;
  children: ReactNode;
}) {
  if (!isSafeLinkUrl(url)) return <>{children}</>;
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    // The client never navigates itself: the system browser opens the link.
    event.preventDefault();
    const failed = () => ctx.onLinkFailed?.(LINK_OPEN_FAILED);
    try {
      const result = ctx.openLink(url);
      if (result instanceof Promise) result.catch(failed);
    } catch {
      failed();
    }
  };
  return (
    <a
      className="markup-link"
      href={url}
      title={url}
      target="_blank"
      rel="noopener noreferrer"
      onClick={open}
      onAuxClick={(event) => {
        // A middle click would open a tab inside the web view.
        if (event.button === 1) open(event);
      }}
    >
      {children}
    </a>
  );
}

function Mention({ node, ctx }: { node: MentionNode; ctx: MarkupContext }) {
  for (const candidate of node.candidates) {
    const user = ctx.lookupUser(candidate);
    if (!user) continue;
    const self = ctx.selfUsername != null && ctx.selfUsername === user.username;
    return (
      <>
        <span
          className={self ? 'markup-mention markup-mention-self' : 'markup-mention'}
          title={`${user.displayName} (@${user.username})`}
        >
          @{user.displayName}
        </span>
        {node.typed.slice(candidate.length)}
      </>
    );
  }
  return <>@{node.typed}</>;
}

function Spoiler({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState(false);
  if (shown) return <span className="markup-spoiler markup-spoiler-shown">{children}</span>;
  const reveal = (event: MouseEvent | KeyboardEvent) => {
    event.preventDefault();
    event.stopPropagation();
    setShown(true);
  };
  return (
    <span
      className="markup-spoiler"
      role="button"
      tabIndex={0}
      aria-label={SPOILER_LABEL}
      // Capture, so a link inside the hidden text reveals it instead of opening.
      onClickCapture={reveal}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') reveal(event);
      }}
    >
      <span className="markup-spoiler-content" aria-hidden="true" inert>
        {children}
      </span>
    </span>
  );
}

import { limits } from '@jabberden/contract';
import { useRef, useState, type DragEvent, type ReactNode } from 'react';
import { useComposerDeps } from './deps.ts';
import { formatSize } from './size.ts';
import './composer.css';

// Files dragged over a channel's chat: an overlay says where they go, dropping attaches them.

export const dropHint = (channelName: string): string =>
  `Tot ${limits.attachmentsPerMessage} bestanden van elk hooguit ${formatSize(limits.uploadMaxBytes)}, voor #${channelName}.`;

const carriesFiles = (e: DragEvent): boolean =>
  Array.from(e.dataTransfer?.types ?? []).includes('Files');

export function ChatDropZone({
  channelId,
  channelName,
  children,
}: {
  channelId: string;
  channelName: string;
  children: ReactNode;
}) {
  const { drafts } = useComposerDeps();
  // Enter and leave come for every child the pointer crosses: the overlay goes at zero.
  const depth = useRef(0);
  const [shown, setShown] = useState(false);

  return (
    <div
      className="chat-drop-zone"
      onDragEnter={(e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        depth.current++;
        setShown(true);
      }}
      onDragOver={(e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }}
      onDragLeave={(e) => {
        if (!carriesFiles(e)) return;
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) setShown(false);
      }}
      onDrop={(e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        depth.current = 0;
        setShown(false);
        drafts.attach(channelId, Array.from(e.dataTransfer.files));
      }}
    >
      {children}
      {shown && (
        <div className="chat-drop-overlay" aria-live="polite">
          <div className="chat-drop-card">
            <p className="chat-drop-title">Laat maar vallen</p>
            <p className="chat-drop-hint">{dropHint(channelName)}</p>
          </div>
        </div>
      )}
    </div>
  );
}

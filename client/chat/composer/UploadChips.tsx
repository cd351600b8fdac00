import { useEffect, useState, useSyncExternalStore } from 'react';
import { CloseIcon } from '../../core/ui/icons.tsx';
import { formatSize } from './size.ts';
import type { UploadHandle } from './uploads.ts';
import './composer.css';

// The attached files as chips: in the composer with a remove button, and on a
// pending send in the timeline without one until it is sent.

type FileKind = 'image' | 'video' | 'audio' | 'file';

export function fileKind(mime: string): FileKind {
  if (mime.startsWith('image/')) return 'image';
  if (mime.startsWith('video/')) return 'video';
  if (mime.startsWith('audio/')) return 'audio';
  return 'file';
}

/** The chip's status line. */
export function chipStatus(upload: Pick<UploadHandle, 'state' | 'file'>): string {
  switch (upload.state) {
    case 'failed':
      return 'Mislukt';
    case 'done':
      return formatSize(upload.file.size);
    default:
      return `${formatSize(upload.file.size)} · bezig`;
  }
}

export const removeLabel = (name: string): string => `${name} weghalen`;

/** An object URL of an image file for as long as the chip shows it. */
function usePreview(file: File, enabled: boolean): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!enabled || typeof URL.createObjectURL !== 'function') return;
    const made = URL.createObjectURL(file);
    setUrl(made);
    return () => {
      URL.revokeObjectURL(made);
      setUrl(null);
    };
  }, [file, enabled]);
  return url;
}

function KindIcon({ kind }: { kind: FileKind }) {
  const common = {
    width: 20,
    height: 20,
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    strokeWidth: 1.8,
    strokeLinecap: 'round' as const,
    strokeLinejoin: 'round' as const,
    'aria-hidden': true,
    focusable: false,
  };
  if (kind === 'video')
    return (
      <svg {...common}>
        <rect x="3" y="6" width="13" height="12" rx="2" />
        <path d="m16 10 5-3v10l-5-3" />
      </svg>
    );
  if (kind === 'audio')
    return (
      <svg {...common}>
        <path d="M9 18V5l11-2v13" />
        <circle cx="6" cy="18" r="3" />
        <circle cx="17" cy="16" r="3" />
      </svg>
    );
  return (
    <svg {...common}>
      <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
      <path d="M14 3v5h5" />
    </svg>
  );
}

function Chip({ upload, onRemove }: { upload: UploadHandle; onRemove?: (id: string) => void }) {
  const view = useSyncExternalStore(upload.subscribe, upload.view);
  const kind = fileKind(upload.file.type);
  // A file that says it is an image but does not decode shows the plain icon.
  const [unreadable, setUnreadable] = useState(false);
  const preview = usePreview(upload.file, kind === 'image' && !unreadable);
  const name = upload.file.name;
  const failed = view.state === 'failed';
  const busy = view.state === 'waiting' || view.state === 'uploading';
  return (
    <li
      className={failed ? 'upload-chip upload-chip-failed' : 'upload-chip'}
      title={failed ? (view.error ?? undefined) : undefined}
    >
      <span className="upload-chip-look">
        {preview ? (
          <img src={preview} alt="" onError={() => setUnreadable(true)} />
        ) : (
          <KindIcon kind={kind} />
        )}
      </span>
      <span className="upload-chip-text">
        <span className="upload-chip-name">{name}</span>
        <span className="upload-chip-status">
          {chipStatus({ state: view.state, file: upload.file })}
          {failed && view.error && <span className="visually-hidden">: {view.error}</span>}
        </span>
      </span>
      {busy && (
        <span
          className="upload-chip-bar"
          role="progressbar"
          aria-label={name}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(view.progress * 100)}
        >
          <span style={{ width: `${view.progress * 100}%` }} />
        </span>
      )}
      {onRemove && (
        <button
          type="button"
          className="upload-chip-remove icon-btn"
          aria-label={removeLabel(name)}
          title={removeLabel(name)}
          onClick={() => onRemove(upload.id)}
        >
          <CloseIcon size={14} />
        </button>
      )}
    </li>
  );
}

export function UploadChips({
  uploads,
  onRemove,
}: {
  uploads: readonly UploadHandle[];
  onRemove?: (id: string) => void;
}) {
  if (uploads.length === 0) return null;
  return (
    <ul className="upload-chips" aria-label="Bijlagen">
      {uploads.map((u) => (
        <Chip key={u.id} upload={u} onRemove={onRemove} />
      ))}
    </ul>
  );
}

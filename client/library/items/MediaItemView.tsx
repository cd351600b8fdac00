import type { MediaItem, Progress } from '@jabberden/contract';
import { Children, useState, type ComponentPropsWithRef, type ReactNode } from 'react';
import { resolveAssetUrl } from '../../core/api/index.ts';
import { useSession } from '../../core/session/index.ts';
import { SpeakerIcon, StageIcon } from '../../core/ui/icons.tsx';
import { clockDuration } from '../../core/ui/media.ts';
import { itemLabel, progressShare, type StageMark } from './marks.ts';

// One library item as a button, in the size its list asks for: a large card, a tile of a
// two-column grid (`ItemGrid`), or a row. The menu around it is the caller's.

export type ItemSize = 'card' | 'tile' | 'row';

export type MediaItemViewProps = Omit<ComponentPropsWithRef<'button'>, 'children'> & {
  media: MediaItem;
  size: ItemSize;
  /** The line under the title. */
  meta: string | null;
  progress: Progress | null;
  stageMark: StageMark | null;
};

export function MediaItemView({
  media,
  size,
  meta,
  progress,
  stageMark,
  className,
  ...button
}: MediaItemViewProps) {
  const server = useSession((s) => s.server);
  // Remember which address failed, so that a new thumbnail gets its own try.
  const [broken, setBroken] = useState<string | null>(null);
  const resolved = media.thumbnailUrl ? resolveAssetUrl(server, media.thumbnailUrl) : null;
  const thumb = resolved && resolved !== 'about:blank' && resolved !== broken ? resolved : null;
  const duration = media.durationMs === null ? null : clockDuration(media.durationMs);
  const line = progressShare(progress, media.durationMs);
  const square = size === 'row' && media.kind === 'audio';
  const Fallback = media.kind === 'audio' ? SpeakerIcon : StageIcon;
  return (
    <button
      type="button"
      {...button}
      className={`lib-item lib-item-${size}${className ? ` ${className}` : ''}`}
      aria-label={itemLabel(media, meta)}
    >
      <span className={square ? 'lib-thumb lib-thumb-square' : 'lib-thumb'}>
        {thumb ? (
          <img src={thumb} alt="" loading="lazy" onError={() => setBroken(thumb)} />
        ) : (
          <span className="lib-thumb-icon" data-testid="item-icon">
            <Fallback size={size === 'row' ? 20 : 32} />
          </span>
        )}
        {media.nsfw && <span className="lib-nsfw">NSFW</span>}
        {progress?.completed && <span className="lib-seen">gezien</span>}
        {duration && <span className="lib-duration">{duration}</span>}
        {line && (
          <span className={line.completed ? 'lib-progress lib-progress-done' : 'lib-progress'}>
            <span style={{ width: `${(line.share * 100).toFixed(1)}%` }} />
          </span>
        )}
      </span>
      <span className="lib-item-text">
        <span className="lib-item-title">{media.title}</span>
        {meta && <span className="lib-item-meta">{meta}</span>}
        {stageMark && <span className="lib-mark">{stageMark}</span>}
      </span>
    </button>
  );
}

/** Tiles two by two; each child is one tile. */
export function ItemGrid({ label, children }: { label?: string; children: ReactNode }) {
  return (
    <ul className="lib-grid" aria-label={label}>
      {Children.map(children, (child) => (
        <li>{child}</li>
      ))}
    </ul>
  );
}

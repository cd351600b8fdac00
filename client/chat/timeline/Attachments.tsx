import * as Dialog from '@radix-ui/react-dialog';
import type { Attachment } from '@jabberden/contract';
import { useState, type KeyboardEvent } from 'react';
import { resolveAssetUrl } from '../../core/api/index.ts';
import { useSession } from '../../core/session/index.ts';
import { Button } from '../../core/ui/Button.tsx';
import { useDialogFocus } from '../../core/ui/focus.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import { formatSize } from '../composer/size.ts';
import { useTimelineDeps } from './deps.ts';
import {
  fitInto,
  GRID_CELL_PX,
  gridColumns,
  SINGLE_IMAGE_BOX,
  VIDEO_BOX,
} from './format.ts';

// A message's files: images (with the viewer), video, audio and other files.

export const DOWNLOAD_FAILED = 'Downloaden lukte niet. Probeer het nog eens.';
export const OPEN_FAILED = 'Openen lukte niet.';

/** Every file, thumbnail and avatar address of the service, made safe to load. */
export function useAssetUrl(): (address: string) => string {
  const server = useSession((s) => s.server);
  return (address) => resolveAssetUrl(server, address);
}

function useOpen(failure: string): (address: string) => void {
  const { openWebAddress } = useTimelineDeps();
  return (address) => {
    openWebAddress(address).catch(() => toast.error({ title: failure }));
  };
}

export function Attachments({ attachments }: { attachments: readonly Attachment[] }) {
  const images = attachments.filter((a) => a.kind === 'image');
  const others = attachments.filter((a) => a.kind !== 'image');
  const [viewing, setViewing] = useState<number | null>(null);
  if (attachments.length === 0) return null;
  return (
    <div className="tl-attachments">
      {images.length > 0 && <ImageSet images={images} onOpen={setViewing} />}
      {others.map((a) =>
        a.kind === 'video' ? (
          <VideoFile key={a.id} file={a} />
        ) : a.kind === 'audio' ? (
          <AudioFile key={a.id} file={a} />
        ) : (
          <OtherFile key={a.id} file={a} />
        ),
      )}
      {viewing !== null && (
        <ImageViewer images={images} start={viewing} onClose={() => setViewing(null)} />
      )}
    </div>
  );
}

function ImageSet({
  images,
  onOpen,
}: {
  images: readonly Attachment[];
  onOpen: (index: number) => void;
}) {
  if (images.length === 1) {
    const [image] = images;
    const size = fitInto(image!.width, image!.height, SINGLE_IMAGE_BOX);
    return <ImageTile image={image!} width={size.width} height={size.height} onOpen={() => onOpen(0)} />;
  }
  return (
    <div
      className="tl-image-grid"
      style={{ gridTemplateColumns: `repeat(${gridColumns(images.length)}, ${GRID_CELL_PX}px)` }}
    >
      {images.map((image, i) => (
        <ImageTile
          key={image.id}
          image={image}
          width={GRID_CELL_PX}
          height={GRID_CELL_PX}
          onOpen={() => onOpen(i)}
        />
      ))}
    </div>
  );
}

function ImageTile({
  image,
  width,
  height,
  onOpen,
}: {
  image: Attachment;
  width: number;
  height: number;
  onOpen: () => void;
}) {
  const asset = useAssetUrl();
  const [broken, setBroken] = useState(false);
  // The size is reserved before the image loads, so rows never shift under the reader.
  return (
    <button
      type="button"
      className="tl-image"
      style={{ width, height }}
      aria-label={image.name}
      onClick={onOpen}
    >
      {broken ? (
        <span className="tl-image-broken">Laadt niet</span>
      ) : (
        <img
          src={asset(image.thumbnailUrl ?? image.url)}
          alt=""
          width={width}
          height={height}
          loading="lazy"
          onError={() => setBroken(true)}
        />
      )}
    </button>
  );
}

export function ImageViewer({
  images,
  start,
  onClose,
}: {
  images: readonly Attachment[];
  start: number;
  onClose: () => void;
}) {
  const asset = useAssetUrl();
  const open = useOpen(OPEN_FAILED);
  const focus = useDialogFocus();
  const [index, setIndex] = useState(start);
  const [broken, setBroken] = useState<ReadonlySet<string>>(new Set());
  const n = images.length;
  const image = images[Math.min(index, n - 1)]!;
  const step = (by: number) => setIndex((i) => (i + by + n) % n);
  const onKeyDown = (event: KeyboardEvent) => {
    if (n < 2) return;
    if (event.key === 'ArrowLeft') step(-1);
    else if (event.key === 'ArrowRight') step(1);
    else return;
    event.preventDefault();
  };
  return (
    <Dialog.Root open onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay tl-viewer-overlay" />
        <Dialog.Content className="tl-viewer" aria-describedby={undefined} onKeyDown={onKeyDown} {...focus}>
          <div className="tl-viewer-head">
            <Dialog.Title className="tl-viewer-title">
              {image.name}
              <span className="tl-viewer-meta">
                {' '}
                {formatSize(image.size)}
                {n > 1 ? ` · ${index + 1} van ${n}` : ''}
              </span>
            </Dialog.Title>
            <Button className="btn btn-secondary" onClick={() => open(asset(image.url))}>
              Openen in je browser
            </Button>
            <Dialog.Close className="btn btn-secondary">Sluiten</Dialog.Close>
          </div>
          <div className="tl-viewer-body">
            {n > 1 && (
              <Button className="btn btn-secondary tl-viewer-step" onClick={() => step(-1)}>
                Vorige
              </Button>
            )}
            {broken.has(image.id) ? (
              <p className="tl-viewer-broken">Deze afbeelding laadt niet. Misschien is hij verwijderd.</p>
            ) : (
              <img
                key={image.id}
                className="tl-viewer-image"
                src={asset(image.url)}
                alt={image.name}
                onError={() => setBroken((b) => new Set(b).add(image.id))}
              />
            )}
            {n > 1 && (
              <Button className="btn btn-secondary tl-viewer-step" onClick={() => step(1)}>
                Volgende
              </Button>
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function VideoFile({ file }: { file: Attachment }) {
  const asset = useAssetUrl();
  const size = fitInto(file.width, file.height, VIDEO_BOX);
  return (
    <video
      className="tl-video"
      controls
      preload="metadata"
      src={asset(file.url)}
      poster={file.thumbnailUrl === null ? undefined : asset(file.thumbnailUrl)}
      width={size.width}
      height={size.height}
      aria-label={file.name}
    />
  );
}

function FileHead({ file }: { file: Attachment }) {
  const asset = useAssetUrl();
  const download = useOpen(DOWNLOAD_FAILED);
  return (
    <div className="tl-file-head">
      <span className="tl-file-name">{file.name}</span>
      <span className="tl-file-size">{formatSize(file.size)}</span>
      <button
        type="button"
        className="btn btn-secondary tl-file-download"
        aria-label={`${file.name} downloaden`}
        onClick={() => download(asset(file.url))}
      >
        Downloaden
      </button>
    </div>
  );
}

function AudioFile({ file }: { file: Attachment }) {
  const asset = useAssetUrl();
  return (
    <div className="tl-file tl-audio">
      <FileHead file={file} />
      <audio controls preload="metadata" src={asset(file.url)} aria-label={file.name} />
    </div>
  );
}

function OtherFile({ file }: { file: Attachment }) {
  return (
    <div className="tl-file">
      <FileHead file={file} />
    </div>
  );
}

import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UploadChips } from './UploadChips.tsx';
import { createUploadQueue } from './uploads.ts';

const queue = () =>
  createUploadQueue({ upload: () => new Promise(() => {}), errorText: () => 'fout' });

const { createObjectURL, revokeObjectURL } = URL;
afterEach(() => void Object.assign(URL, { createObjectURL, revokeObjectURL }));

describe('upload chips', () => {
  it('show no remove button where none is asked for (a pending send)', () => {
    const h = queue().add(new File(['abc'], 'notities.txt', { type: 'text/plain' }));
    render(<UploadChips uploads={[h]} />);
    expect(screen.getByText('notities.txt')).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('preview an image from the file itself and let the address go when they leave', () => {
    const made = vi.fn(() => 'blob:kat');
    const revoked = vi.fn();
    // jsdom has neither; the page's engine has both.
    Object.assign(URL, { createObjectURL: made, revokeObjectURL: revoked });
    const q = queue();
    const image = q.add(new File(['x'], 'kat.png', { type: 'image/png' }));
    const other = q.add(new File(['x'], 'lied.mp3', { type: 'audio/mpeg' }));
    const { container, unmount } = render(<UploadChips uploads={[image, other]} />);
    expect(container.querySelectorAll('img')).toHaveLength(1);
    expect(container.querySelector('img')!.getAttribute('src')).toBe('blob:kat');
    expect(made).toHaveBeenCalledTimes(1);
    unmount();
    expect(revoked).toHaveBeenCalledWith('blob:kat');
  });

  it('render nothing without uploads', () => {
    const { container } = render(<UploadChips uploads={[]} />);
    expect(container.innerHTML).toBe('');
  });
});

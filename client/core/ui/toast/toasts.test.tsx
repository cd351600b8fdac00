import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastViewport } from './ToastViewport.tsx';
import { toast, toastStore } from './toasts.ts';

beforeEach(() => {
  vi.useFakeTimers();
  toastStore.setState({ toasts: [] });
});
afterEach(() => vi.useRealTimers());

const titles = () =>
  [...screen.queryAllByRole('alert'), ...screen.queryAllByRole('status')]
    .sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1))
    .map((el) => within(el).getByText(/./, { selector: '.toast-title' }).textContent);

describe('toasts', () => {
  it('closes info after 4000 ms, errors after 8000 ms, and 0 never', () => {
    render(<ToastViewport />);
    act(() => {
      toast.info({ title: 'Info' });
      toast.error({ title: 'Fout' });
      toast.success({ title: 'Blijft', duration: 0 });
    });
    act(() => vi.advanceTimersByTime(3999));
    expect(titles()).toEqual(['Fout', 'Info', 'Blijft']);
    act(() => vi.advanceTimersByTime(1));
    expect(titles()).toEqual(['Fout', 'Blijft']);
    act(() => vi.advanceTimersByTime(4000));
    expect(titles()).toEqual(['Blijft']);
    act(() => vi.advanceTimersByTime(60_000));
    expect(titles()).toEqual(['Blijft']);
    fireEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(titles()).toEqual([]);
  });

  it('shows at most four, errors first, and the next one moves up when one closes', () => {
    render(<ToastViewport />);
    let first = 0;
    act(() => {
      first = toast.info({ title: 'een', duration: 0 });
      for (const t of ['twee', 'drie', 'vier', 'vijf']) toast.info({ title: t, duration: 0 });
      toast.error({ title: 'fout', duration: 0 });
    });
    expect(titles()).toEqual(['fout', 'een', 'twee', 'drie']);
    act(() => toast.close(first));
    expect(titles()).toEqual(['fout', 'twee', 'drie', 'vier']);
  });

  it('titles an error toast from a failure', () => {
    render(<ToastViewport />);
    const apiError = Object.assign(new Error('Die naam is al bezet.'), { name: 'ApiError' });
    act(() => {
      toast.error({ failure: apiError, duration: 0 });
      toast.error({ failure: new TypeError('x is undefined'), duration: 0 });
    });
    expect(titles()).toEqual(['Die naam is al bezet.', 'Er ging iets mis. Probeer het nog eens.']);
  });

  it('runs its action and closes', () => {
    render(<ToastViewport />);
    const run = vi.fn();
    act(() => void toast.info({ title: 'Nieuwe versie', action: { label: 'Installeren', run } }));
    fireEvent.click(screen.getByRole('button', { name: 'Installeren' }));
    expect(run).toHaveBeenCalledTimes(1);
    expect(titles()).toEqual([]);
  });
});

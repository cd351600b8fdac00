import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CrashBoundary } from './CrashBoundary.tsx';

let broken = true;
function Fragile() {
  if (broken) throw new Error('kapot');
  return <p>Alles goed</p>;
}

beforeEach(() => {
  broken = true;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('CrashBoundary', () => {
  it('shows the panel, logs the name, and renders again on retry', () => {
    render(
      <div>
        <CrashBoundary name="Het soundboard" size="lg">
          <Fragile />
        </CrashBoundary>
        <p>De rest</p>
      </div>,
    );
    expect(screen.getByRole('heading', { name: 'Hier ging iets stuk' })).toBeTruthy();
    expect(screen.getByText('Het soundboard liep vast. De rest van Jabberden doet het nog gewoon.')).toBeTruthy();
    expect(screen.getByText('De rest')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('Het soundboard crashed', expect.objectContaining({ error: expect.any(Error) }));

    broken = false;
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    expect(screen.getByText('Alles goed')).toBeTruthy();
  });

  it('shows a labelled icon button at inline size', () => {
    render(
      <CrashBoundary name="De spraakkamer" size="inline">
        <Fragile />
      </CrashBoundary>,
    );
    const button = screen.getByRole('button', { name: 'De spraakkamer liep vast. Klik om het opnieuw te proberen.' });
    expect(screen.queryByText('Hier ging iets stuk')).toBeNull();
    broken = false;
    fireEvent.click(button);
    expect(screen.getByText('Alles goed')).toBeTruthy();
  });

  it('renders again when the reset key changes, not on other renders', () => {
    let setKey: (k: string) => void = () => {};
    let rerender: () => void = () => {};
    function Host() {
      const [key, set] = useState('a');
      const [, tick] = useState(0);
      setKey = set;
      rerender = () => tick((n) => n + 1);
      return (
        <CrashBoundary name="Audio" resetKey={key}>
          <Fragile />
        </CrashBoundary>
      );
    }
    render(<Host />);
    broken = false;
    act(() => rerender());
    expect(screen.getByText('Hier ging iets stuk')).toBeTruthy();
    act(() => setKey('b'));
    expect(screen.getByText('Alles goed')).toBeTruthy();
  });
});

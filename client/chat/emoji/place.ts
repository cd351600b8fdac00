// Where the picker's pop-up goes: above its button, its end aligned with the button's end,
// a small gap between them, and always a margin inside the window.

export const POPUP_GAP = 6;
export const WINDOW_MARGIN = 12;

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function placePopup(
  anchor: Box,
  size: { width: number; height: number },
  windowSize: { width: number; height: number },
): { left: number; top: number } {
  const clamp = (v: number, max: number) => Math.max(WINDOW_MARGIN, Math.min(v, max));
  return {
    left: clamp(anchor.right - size.width, windowSize.width - WINDOW_MARGIN - size.width),
    top: clamp(
      anchor.top - POPUP_GAP - size.height,
      windowSize.height - WINDOW_MARGIN - size.height,
    ),
  };
}

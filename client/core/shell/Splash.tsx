import { LogoMark } from '../ui/Logo.tsx';

/** While the session is restored: the mark alone, fading in only if it takes a moment. */
export function Splash() {
  return (
    <div className="splash" data-drag-region aria-busy="true">
      <LogoMark size={72} className="splash-mark" />
    </div>
  );
}

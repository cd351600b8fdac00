import logoUrl from '../../resources/logo.svg';

export function LogoMark({ size = 28, className }: { size?: number; className?: string }) {
  return (
    <img src={logoUrl} width={size} height={size} alt="" className={className} draggable={false} />
  );
}

export function Wordmark({ size = 24 }: { size?: number }) {
  return (
    <span className="wordmark" aria-label="Jabberden">
      <LogoMark size={size} />
      <span className="wordmark-text" aria-hidden="true">
        Jabberden
      </span>
    </span>
  );
}

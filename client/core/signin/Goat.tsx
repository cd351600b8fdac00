// The signed-out poster's goat: a flat drawing in warm tones.
export function Goat({ className }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 320 300" role="img" aria-label="Een geit" xmlns="http://www.w3.org/2000/svg">
      <ellipse cx="170" cy="278" rx="118" ry="12" fill="#000" opacity="0.35" />
      {/* legs */}
      <g fill="#6b4a2b">
        <rect x="96" y="196" width="16" height="76" rx="7" />
        <rect x="124" y="200" width="16" height="72" rx="7" />
        <rect x="206" y="200" width="16" height="72" rx="7" />
        <rect x="234" y="196" width="16" height="76" rx="7" />
      </g>
      <g fill="#2a1d12">
        <rect x="94" y="262" width="20" height="12" rx="4" />
        <rect x="122" y="262" width="20" height="12" rx="4" />
        <rect x="204" y="262" width="20" height="12" rx="4" />
        <rect x="232" y="262" width="20" height="12" rx="4" />
      </g>
      {/* body */}
      <path d="M84 150c0-38 40-58 96-58s96 18 96 56c0 40-34 64-96 64s-96-22-96-62z" fill="#e9c79a" />
      <path d="M96 170c20 26 60 36 90 34 40-2 72-16 84-44-4 36-40 58-88 58-46 0-80-18-86-48z" fill="#d4a873" />
      {/* tail */}
      <path d="M272 126c12-10 22-12 26-4-6 2-12 8-18 16z" fill="#d4a873" />
      {/* neck and head */}
      <path d="M88 146c-10-30-4-62 10-78l36 18c-8 16-10 38-2 58z" fill="#e9c79a" />
      <path d="M58 58c8-20 34-30 56-22 20 8 26 30 18 50-8 22-22 44-42 46-18 2-30-12-34-30-4-16-4-30 2-44z" fill="#f0d3aa" />
      {/* horns */}
      <path d="M84 40c-6-20 2-38 22-44-10 14-10 28-4 42z" fill="#8f6a44" />
      <path d="M104 42c4-20 18-32 38-30-14 8-20 20-20 34z" fill="#a47a4f" />
      {/* ear */}
      <path d="M120 62c18-4 32 2 38 12-14 4-28 2-40-4z" fill="#d4a873" />
      {/* eye, nose, beard */}
      <ellipse cx="92" cy="72" rx="7" ry="5" fill="#2a1d12" />
      <rect x="88" y="70" width="8" height="3" rx="1.5" fill="#f5a54a" />
      <ellipse cx="62" cy="108" rx="8" ry="6" fill="#c99a68" />
      <path d="M70 126c4 16 2 30-8 40-4-14-6-26-2-38z" fill="#fff4e2" />
    </svg>
  );
}

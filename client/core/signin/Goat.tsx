// The signed-out poster's goat: a flat drawing in warm tones, facing left
// (the poster mirrors it).
export function Goat({ className }: { className?: string }) {
  return (
    <svg
      className={className}
      viewBox="0 0 340 300"
      role="img"
      aria-label="Een geit"
      xmlns="http://www.w3.org/2000/svg"
    >
      <ellipse cx="178" cy="282" rx="120" ry="11" fill="#000" opacity="0.35" />
      {/* far legs */}
      <g fill="#8a6640">
        <path d="M128 196h15l-2 78h-13z" />
        <path d="M238 196h15l1 78h-13z" />
      </g>
      {/* tail */}
      <path d="M276 118c10-14 24-20 30-14-6 6-12 16-22 26z" fill="#d8ad78" />
      {/* body */}
      <path
        d="M92 142c6-30 44-44 100-44 52 0 90 10 92 48 2 34-22 60-62 66-40 6-84 4-110-12-18-12-24-34-20-58z"
        fill="#ecc995"
      />
      <path
        d="M104 196c30 18 84 20 118 14 30-6 52-24 60-50-2 36-28 58-66 64-42 6-88 0-112-28z"
        fill="#d6a96f"
      />
      {/* near legs */}
      <g fill="#a47a4f">
        <path d="M104 188h18l-1 88h-15z" />
        <path d="M214 196h18l4 80h-15z" />
      </g>
      <g fill="#3a281a">
        <rect x="102" y="270" width="22" height="10" rx="4" />
        <rect x="126" y="268" width="18" height="10" rx="4" />
        <rect x="218" y="270" width="22" height="10" rx="4" />
        <rect x="236" y="268" width="18" height="10" rx="4" />
      </g>
      {/* neck */}
      <path d="M86 160c-12-26-10-58 4-82l42 12c-12 20-14 44-4 66z" fill="#ecc995" />
      {/* horns, rooted in the top of the head */}
      <path d="M96 50c-2-24 14-42 40-44-16 10-24 24-24 42z" fill="#8f6a44" />
      <path d="M110 52c8-22 28-32 50-26-18 6-30 16-34 30z" fill="#a47a4f" />
      {/* head */}
      <path
        d="M60 74c6-20 28-30 52-26 22 4 32 22 28 42-4 22-20 44-40 52-16 6-32-2-40-18-6-14-6-34 0-50z"
        fill="#f3d6a8"
      />
      {/* ear */}
      <path d="M126 70c16-8 34-6 42 4-14 8-30 8-42 2z" fill="#d6a96f" />
      {/* eye with a goat's slit, nose, mouth, beard */}
      <ellipse cx="98" cy="80" rx="8" ry="6" fill="#3a281a" />
      <rect x="93" y="78.5" width="10" height="3" rx="1.5" fill="#f5a54a" />
      <ellipse cx="66" cy="118" rx="7" ry="5" fill="#c79764" />
      <path
        d="M66 130c6 4 12 4 18 0"
        stroke="#b08050"
        strokeWidth="3"
        fill="none"
        strokeLinecap="round"
      />
      <path d="M80 138c6 16 4 32-6 44-6-14-8-28-4-42z" fill="#fff3df" />
    </svg>
  );
}

/** The heading and one line of text at the top of a settings section. */
export function SectionHead({ title, text }: { title: string; text: string }) {
  return (
    <header className="section-head">
      <h2 className="section-title">{title}</h2>
      <p className="section-text">{text}</p>
    </header>
  );
}

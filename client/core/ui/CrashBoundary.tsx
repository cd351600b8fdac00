import { Component, type ErrorInfo, type ReactNode } from 'react';
import { log } from '../log.ts';
import { AlertIcon } from './icons.tsx';

type CrashSize = 'sm' | 'lg' | 'inline';

interface Props {
  /** Names the part in the texts: "{name} liep vast. …". */
  name: string;
  size?: CrashSize;
  /** A change renders the content again. */
  resetKey?: unknown;
  children?: ReactNode;
}

interface State {
  failed: boolean;
}

/** Contains a part that fails to render, so the rest of the program keeps working. */
export class CrashBoundary extends Component<Props, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    log.error(`${this.props.name} crashed`, { error, componentStack: info.componentStack });
  }

  override componentDidUpdate(prev: Props): void {
    if (this.state.failed && !Object.is(prev.resetKey, this.props.resetKey)) this.setState({ failed: false });
  }

  private readonly retry = () => this.setState({ failed: false });

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const { name, size = 'sm' } = this.props;
    if (size === 'inline') {
      const label = `${name} liep vast. Klik om het opnieuw te proberen.`;
      return (
        <button type="button" className="crash-inline" aria-label={label} title={label} onClick={this.retry}>
          <AlertIcon size={16} />
        </button>
      );
    }
    return (
      <div className={`crash crash-${size}`} role="alert">
        <div className="crash-panel">
          <AlertIcon size={size === 'lg' ? 28 : 22} className="crash-icon" />
          <h2 className="crash-title">Hier ging iets stuk</h2>
          <p className="crash-text">{name} liep vast. De rest van Jabberden doet het nog gewoon.</p>
          <button type="button" className="btn btn-secondary" onClick={this.retry}>
            Opnieuw proberen
          </button>
        </div>
      </div>
    );
  }
}

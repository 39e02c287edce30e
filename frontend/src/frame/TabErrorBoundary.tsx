import { Component, type ReactNode } from 'react';

interface Props {
  resetKey?: string | null;
  children: ReactNode;
}
interface State {
  error: Error | null;
  resetKey?: string | null;
}

/** Keeps one failing view from blanking the window; a new reset key renders afresh. */
export class TabErrorBoundary extends Component<Props, State> {
  state: State = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { error };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (props.resetKey !== state.resetKey) return { error: null, resetKey: props.resetKey };
    return null;
  }

  componentDidCatch(error: Error): void {
    console.error('[tab-render-error]', error);
  }

  render() {
    if (!this.state.error) return this.props.children;
    return (
      <div className="kova-render-error">
        <p>This document hit a rendering error.</p>
        <code>{String(this.state.error.message ?? this.state.error)}</code>
        <button className="kova-btn" onClick={() => this.setState({ error: null })}>
          Try again
        </button>
      </div>
    );
  }
}

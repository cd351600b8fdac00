/**
 * Fan-out of changes to connected gateway clients. Routes publish here and
 * never talk to sockets; the gateway subscribes. The in-process bus below serves
 * one service process; a larger deployment can put a message broker behind the
 * same interface.
 */

/** Who receives an event. */
type Audience =
  | { kind: 'all' }
  /** every connection of these accounts (for example their own read states) */
  | { kind: 'users'; userIds: string[] };

/** Orders for the gateway that are not events for clients. */
type Control =
  /** these sessions ended: close their connections with the revoked close code */
  | { kind: 'sessionsRevoked'; sessionIds: string[] }
  /** the account was disabled: close every connection of it */
  | { kind: 'userDisabled'; userId: string };

export type BusMessage<E> =
  { type: 'event'; audience: Audience; event: E } | { type: 'control'; control: Control };

export interface EventBus<E> {
  publish(audience: Audience, event: E): void;
  control(control: Control): void;
  subscribe(listener: (message: BusMessage<E>) => void): () => void;
}

export class InProcessBus<E> implements EventBus<E> {
  private readonly listeners = new Set<(message: BusMessage<E>) => void>();

  publish(audience: Audience, event: E): void {
    this.emit({ type: 'event', audience, event });
  }

  control(control: Control): void {
    this.emit({ type: 'control', control });
  }

  subscribe(listener: (message: BusMessage<E>) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private emit(message: BusMessage<E>): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(message);
      } catch (err) {
        // One broken subscriber must not keep the event from the others.
        console.error('event subscriber failed', err);
      }
    }
  }
}

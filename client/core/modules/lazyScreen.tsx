import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';

/**
 * A screen loaded the first time it is shown; until then `fallback` stands
 * in its place (grey bars with a label, a grey block, or nothing).
 */
export function lazyScreen<P extends object>(
  load: () => Promise<{ default: ComponentType<P> }>,
  fallback: ReactNode = null,
): ComponentType<P> {
  const Lazy = lazy(load);
  function LazyScreen(props: P) {
    return (
      <Suspense fallback={fallback}>
        <Lazy {...props} />
      </Suspense>
    );
  }
  return LazyScreen;
}

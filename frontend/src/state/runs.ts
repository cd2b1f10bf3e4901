import { useEffect, useRef, useSyncExternalStore } from 'react';

/**
 * Commands whose outcome outlives the page that started them. A system change can take seconds, and
 * the user may leave the page and show it again meanwhile; every showing is a new page instance. So
 * the runs are kept here, at module level: the work stores its own outcome, whichever page is shown
 * sees what is still running, and hears each outcome as it arrives.
 */
export interface Runs<Run, Outcome> {
  /** The runs not ended yet, oldest first. */
  current(): readonly Run[];
  /** The same, rendering the component again whenever it changes. */
  useCurrent(): readonly Run[];
  /**
   * Shows `run` as running until `work` ends, then tells every shown page its outcome. `work` stores
   * the outcome itself, so it holds whether or not a page is shown by then.
   */
  start(run: Run, work: () => Promise<Outcome>): Promise<Outcome>;
  /** Hears every outcome that arrives while the component is shown. */
  useOutcome(listener: (outcome: Outcome, run: Run) => void): void;
}

export function createRuns<Run, Outcome>(): Runs<Run, Outcome> {
  let runs: readonly Run[] = [];
  const watchers = new Set<() => void>();
  const listeners = new Set<(outcome: Outcome, run: Run) => void>();

  function setRuns(next: readonly Run[]) {
    runs = next;
    for (const watcher of [...watchers]) watcher();
  }
  function subscribe(watcher: () => void) {
    watchers.add(watcher);
    return () => {
      watchers.delete(watcher);
    };
  }
  const snapshot = () => runs;

  return {
    current: snapshot,
    useCurrent: () => useSyncExternalStore(subscribe, snapshot),
    async start(run, work) {
      setRuns([...runs, run]);
      let outcome: Outcome;
      try {
        outcome = await work();
      } finally {
        setRuns(runs.filter((r) => r !== run));
      }
      for (const listener of [...listeners]) listener(outcome, run);
      return outcome;
    },
    useOutcome(listener) {
      const latest = useRef(listener);
      useEffect(() => {
        latest.current = listener;
      });
      useEffect(() => {
        const hear = (outcome: Outcome, run: Run) => latest.current(outcome, run);
        listeners.add(hear);
        return () => {
          listeners.delete(hear);
        };
      }, []);
    },
  };
}

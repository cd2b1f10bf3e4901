import { useEffect, useRef, useState, useSyncExternalStore } from 'react';

// A page reads storage when it renders but hears outcomes only once its effects run; with a route change
// rendered as a transition, an outcome can end in between. The last few outcomes are kept so that the
// page hears them when it subscribes; runs of one kind end seconds apart, so a few are plenty.
const kKeptOutcomes = 8;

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
  /** Settles once no run is left, at once when none runs; a run started meanwhile is waited for too. */
  idle(): Promise<void>;
  /**
   * Shows `run` as running until `work` ends, then tells every shown page its outcome. `work` stores
   * the outcome itself, so it holds whether or not a page is shown by then.
   */
  start(run: Run, work: () => Promise<Outcome>): Promise<Outcome>;
  /** Hears every outcome that ends after the component first rendered, for as long as it is shown. */
  useOutcome(listener: (outcome: Outcome, run: Run) => void): void;
}

interface Ended<Run, Outcome> {
  seq: number;
  run: Run;
  outcome: Outcome;
}

export function createRuns<Run, Outcome>(): Runs<Run, Outcome> {
  let runs: readonly Run[] = [];
  const watchers = new Set<() => void>();
  const listeners = new Set<(ended: Ended<Run, Outcome>) => void>();
  // Outcomes so far, and the last few of them, each with its number.
  let endedCount = 0;
  const recent: Ended<Run, Outcome>[] = [];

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
    idle: () =>
      new Promise<void>((resolve) => {
        const check = () => {
          if (runs.length > 0) return false;
          unsubscribe();
          resolve();
          return true;
        };
        const unsubscribe = subscribe(() => void check());
        check();
      }),
    async start(run, work) {
      setRuns([...runs, run]);
      let outcome: Outcome;
      try {
        outcome = await work();
      } finally {
        setRuns(runs.filter((r) => r !== run));
      }
      const ended = { seq: ++endedCount, run, outcome };
      recent.push(ended);
      if (recent.length > kKeptOutcomes) recent.shift();
      for (const listener of [...listeners]) listener(ended);
      return outcome;
    },
    useOutcome(listener) {
      const latest = useRef(listener);
      // What the first render saw: the outcomes that ended by then are in what it read from storage.
      const [seenAtRender] = useState(() => endedCount);
      const heard = useRef(seenAtRender);
      useEffect(() => {
        latest.current = listener;
      });
      useEffect(() => {
        const hear = ({ seq, run, outcome }: Ended<Run, Outcome>) => {
          if (seq <= heard.current) return;
          heard.current = seq;
          latest.current(outcome, run);
        };
        for (const ended of [...recent]) hear(ended);
        listeners.add(hear);
        return () => {
          listeners.delete(hear);
        };
      }, []);
    },
  };
}

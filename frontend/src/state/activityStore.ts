import { create } from 'zustand';

export interface ActivityEntry {
  /** The tweak id. */
  id: string;
  /** The tweak's display name. */
  name: string;
  success: boolean;
  /** Milliseconds since the epoch, set by the store. */
  timestamp: number;
}

export const kActivityLimit = 50;

interface ActivityState {
  /** Newest first, at most `kActivityLimit`. */
  entries: ActivityEntry[];
  addEntry: (entry: Omit<ActivityEntry, 'timestamp'>) => void;
  clear: () => void;
}

/** The page's one shared in-memory store; it lives as long as the page is loaded. */
export const activityStore = create<ActivityState>()((set) => ({
  entries: [],
  addEntry: ({ id, name, success }) =>
    set((state) => ({
      entries: [{ id, name, success, timestamp: Date.now() }, ...state.entries].slice(0, kActivityLimit),
    })),
  clear: () => set({ entries: [] }),
}));

// A 2D canvas context that only records what is done to it, for checking a chart frame.

export interface Op {
  /** A method name, or "set:<property>" for an assignment. */
  op: string;
  args: unknown[];
}

export interface RecordedGradient {
  args: number[];
  stops: [number, string][];
  addColorStop(offset: number, colour: string): void;
}

export interface RecordingContext {
  ops: Op[];
  /** The calls of one method, in order. */
  calls(method: string): unknown[][];
  /** The texts drawn with fillText. */
  texts(): string[];
  /** The value a property held when the n-th call of `method` happened. */
  stateAt(method: string, n: number, property: string): unknown;
}

const recordedProperties = [
  'strokeStyle',
  'fillStyle',
  'lineWidth',
  'font',
  'textAlign',
  'shadowColor',
  'shadowBlur',
] as const;

export function createRecordingContext(): RecordingContext & CanvasRenderingContext2D {
  const ops: Op[] = [];
  const state: Record<string, unknown> = {};
  const snapshots = new Map<Op, Record<string, unknown>>();
  const target: Record<string, unknown> = {
    ops,
    calls: (method: string) => ops.filter((o) => o.op === method).map((o) => o.args),
    texts: () => ops.filter((o) => o.op === 'fillText').map((o) => o.args[0] as string),
    stateAt: (method: string, n: number, property: string) => {
      const op = ops.filter((o) => o.op === method)[n];
      return op ? snapshots.get(op)?.[property] : undefined;
    },
    createLinearGradient: (...args: number[]) => {
      const gradient: RecordedGradient = {
        args,
        stops: [],
        addColorStop(offset, colour) {
          gradient.stops.push([offset, colour]);
        },
      };
      ops.push({ op: 'createLinearGradient', args });
      return gradient;
    },
  };
  for (const property of recordedProperties) {
    Object.defineProperty(target, property, {
      get: () => state[property],
      set: (value: unknown) => {
        state[property] = value;
        ops.push({ op: `set:${property}`, args: [value] });
      },
    });
  }
  return new Proxy(target, {
    get(object, key: string) {
      if (key in object) return object[key];
      return (...args: unknown[]) => {
        const op = { op: key, args };
        ops.push(op);
        snapshots.set(op, { ...state });
      };
    },
  }) as unknown as RecordingContext & CanvasRenderingContext2D;
}

// A stand-in for the host's injected channel: records every call and answers per command by resolving,
// rejecting, hanging, or through a test's own function.

export interface BridgeCall {
  cmd: string;
  args: unknown;
}

type Handler = (args: unknown) => Promise<unknown>;

export class FakeBridge {
  readonly calls: BridgeCall[] = [];
  private readonly handlers = new Map<string, Handler>();

  /** Installs this fake as `window.__brimwell`; the shared test set-up removes it after each test. */
  install(): this {
    window.__brimwell = {
      invoke: (cmd: string, args?: object) => {
        this.calls.push({ cmd, args });
        const handler = this.handlers.get(cmd);
        return handler ? handler(args) : Promise.reject(`Command ${cmd} not found`);
      },
    };
    return this;
  }

  resolve(cmd: string, value: unknown): this {
    return this.respond(cmd, () => Promise.resolve(value));
  }

  reject(cmd: string, error: unknown): this {
    return this.respond(cmd, () => Promise.reject(error));
  }

  /** Calls of `cmd` never settle. */
  hang(cmd: string): this {
    return this.respond(cmd, () => new Promise<unknown>(() => {}));
  }

  respond(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: string): BridgeCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  commands(): string[] {
    return this.calls.map((call) => call.cmd);
  }
}

/** A promise the test settles by hand. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

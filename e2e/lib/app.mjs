// The program under test, driven through WebKitWebDriver: each launch runs the test build with
// --automation in a profile of the test's own (HOME and XDG folders under the tier's temporary folder),
// so no test sees another's local storage or simulated registry, and a profile can be reused to start
// the program a second time on the same data.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { WebDriverError, newSession } from './webdriver.mjs';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this tier with e2e/run <build-dir>`);
  return value;
}

export const config = {
  webdriver: required('BRIMWELL_E2E_WEBDRIVER'),
  binary: required('BRIMWELL_E2E_BINARY'),
  artifacts: required('BRIMWELL_E2E_ARTIFACTS'),
  tmp: required('BRIMWELL_E2E_TMP'),
  pixelsProbe: required('BRIMWELL_E2E_PIXELS_PROBE'),
};

export const kOrigin = 'app://localhost';

/** Polls `probe` until it returns a truthy value, which is returned; fails after `timeoutMs`. */
export async function waitFor(probe, { timeoutMs = 10_000, intervalMs = 100, what = 'the condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      const detail = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${detail})`);
    }
    await sleep(intervalMs);
  }
}

function shellQuote(text) {
  return `'${String(text).replaceAll("'", "'\\''")}'`;
}

function safeName(text) {
  return text.replace(/[^A-Za-z0-9_.-]+/g, '-');
}

/** A fresh set of HOME and XDG folders. APPDATA is left unset, so the program uses its default. */
export function makeProfile(name) {
  // Unique across the test files too: each runs in a process of its own.
  const root = fs.mkdtempSync(path.join(config.tmp, `${safeName(name)}-`));
  const profile = {
    name: path.basename(root),
    root,
    home: path.join(root, 'home'),
    dataHome: path.join(root, 'data'),
    configHome: path.join(root, 'config'),
    cacheHome: path.join(root, 'cache'),
    launches: 0,
  };
  for (const dir of [profile.home, profile.dataHome, profile.configHome, profile.cacheHome])
    fs.mkdirSync(dir, { recursive: true });
  profile.registryFile = path.join(profile.configHome, 'brimwell', 'simulated-registry.json');
  profile.storageDir = path.join(profile.dataHome, 'com.brimwell.optimizer');
  return profile;
}

// The driver starts the "browser" itself and gives it the environment it has; this small launcher puts
// the profile in, keeps the program's output in a log of its own, and records its pid and exit status.
// The program dies with the launcher (parent-death signal), so ending the session never leaves it behind.
function writeLauncher(profile, env) {
  const run = `${profile.name}-${++profile.launches}`;
  const files = {
    launcher: path.join(profile.root, `${run}.sh`),
    pid: path.join(profile.root, `${run}.pid`),
    exit: path.join(profile.root, `${run}.exit`),
    log: path.join(config.artifacts, 'logs', `${run}.log`),
  };
  fs.mkdirSync(path.dirname(files.log), { recursive: true });
  const script = `#!/bin/sh
export HOME=${shellQuote(profile.home)}
export XDG_DATA_HOME=${shellQuote(profile.dataHome)}
export XDG_CONFIG_HOME=${shellQuote(profile.configHome)}
export XDG_CACHE_HOME=${shellQuote(profile.cacheHome)}
unset APPDATA
${Object.entries(env)
  .map(([name, value]) => `export ${name}=${shellQuote(value)}\n`)
  .join('')}setpriv --pdeathsig KILL -- ${shellQuote(config.binary)} "$@" >>${shellQuote(files.log)} 2>&1 &
child=$!
echo "$child" >${shellQuote(files.pid)}
wait "$child"
code=$?
echo "$code" >${shellQuote(files.exit)}
exit "$code"
`;
  fs.writeFileSync(files.launcher, script, { mode: 0o755 });
  return files;
}

function readNumber(file) {
  try {
    const text = fs.readFileSync(file, 'utf8').trim();
    return text === '' ? null : Number(text);
  } catch {
    return null;
  }
}

// A process that has ended may linger as a zombie until it is reaped; it no longer runs.
function processRuns(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

export class App {
  constructor(session, profile, files) {
    this.session = session;
    this.profile = profile;
    this.files = files;
  }

  /**
   * Starts the program in `profile` (see makeProfile) and waits until its page can talk. `env` adds
   * environment variables of the program's own (names of letters, digits and underscores).
   */
  static async launch(profile, { env = {} } = {}) {
    for (const name of Object.keys(env))
      if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) throw new Error(`not a variable name: ${name}`);
    const files = writeLauncher(profile, env);
    const session = await newSession(config.webdriver, {
      'webkitgtk:browserOptions': { binary: files.launcher, args: ['--automation'] },
    });
    const app = new App(session, profile, files);
    try {
      await session.setTimeouts({ script: 10_000, pageLoad: 15_000, implicit: 0 });
      await waitFor(
        () => session.execute('return document.readyState === "complete" && !!window.__brimwell;'),
        { what: "the page's channel" },
      );
    } catch (error) {
      await app.quit();
      throw error;
    }
    return app;
  }

  async pid() {
    return waitFor(() => readNumber(this.files.pid), { timeoutMs: 5_000, what: "the program's pid" });
  }

  /** The exit status once the program has ended (null while it runs). */
  exitStatus() {
    return readNumber(this.files.exit);
  }

  log() {
    try {
      return fs.readFileSync(this.files.log, 'utf8');
    } catch {
      return '';
    }
  }

  /**
   * Calls a command through the page's channel. Resolves with {ok: true, value} or {ok: false, error},
   * the value or failure exactly as the page received it.
   */
  async invoke(cmd, args) {
    return JSON.parse(await this.invokeText(cmd, args));
  }

  /**
   * The same, as the JSON text the page makes of it. The driver does not keep the order of an object's
   * keys on its way back, so a test of key order reads this text.
   */
  invokeText(cmd, args) {
    return this.session.executeAsync(
      `const [cmd, args, done] = arguments;
       const settle = (record) => done(JSON.stringify(record));
       window.__brimwell.invoke(cmd, args).then(
         (value) => settle({ ok: true, value: value === undefined ? null : value }),
         (error) => settle({ ok: false, error: error === undefined ? null : error }));`,
      [cmd, args ?? {}],
    );
  }

  async path() {
    const url = await this.session.url();
    return url.startsWith(kOrigin) ? url.slice(kOrigin.length) : url;
  }

  /**
   * Waits until the start screen (when the page has one) has handed over to the Optimizer page, so that
   * nothing the page does by itself changes the window any more.
   */
  async waitUntilSettled() {
    // React renders after the document has loaded: until its first render the start screen is not
    // there yet, and the page must not be taken for one without a start screen.
    await waitFor(
      () => this.session.execute('const root = document.getElementById("root"); return !root || root.childElementCount > 0;'),
      { what: 'the page to render' },
    );
    if (!(await this.hasTestId('start-screen')) && (await this.path()) === '/') return;
    // The address changes as soon as the start screen navigates; the layout is rendered a little later
    // (navigations are transitions), and only then is the title bar there to be pressed.
    await waitFor(
      async () =>
        (await this.path()) === '/optimizer' &&
        (await this.session.execute(
          'return !!document.querySelector(\'[data-testid="app-layout"]\') && !document.querySelector(\'[data-testid="start-screen"]\');',
        )),
      { timeoutMs: 15_000, what: 'the start screen to open the Optimizer page' },
    );
  }

  /**
   * Clicks the element with this test id once it is there. A click that finds the element just
   * replaced by a render (a stale reference) looks it up again.
   */
  async clickTestId(id) {
    await waitFor(
      async () => {
        const element = await this.session.find(`[data-testid="${id}"]`);
        if (element === null) return false;
        try {
          await this.session.click(element);
          return true;
        } catch (error) {
          if (error instanceof WebDriverError && error.error === 'stale element reference') return false;
          throw error;
        }
      },
      { what: `the element ${id} to be clicked` },
    );
  }

  /**
   * Clicks through the page's own script, for the buttons a row shows only while it is hovered. A page
   * just navigated to may still be reading its rows, so the button is waited for.
   */
  async scriptClick(selector) {
    await waitFor(
      () =>
        this.session.execute('const e = document.querySelector(arguments[0]); if (e) e.click(); return !!e;', [
          selector,
        ]),
      { what: `something to match ${selector}` },
    );
  }

  // Asked in the page: an element handle can go stale when a render replaces the node between the
  // driver's query and its answer, and only whether one is there matters here.
  async hasTestId(id) {
    return this.session.execute('return document.querySelector(arguments[0]) !== null;', [`[data-testid="${id}"]`]);
  }

  /** The program's mapped top-level window: {x, y, width, height} in screen pixels. */
  async windowGeometry() {
    const pid = await this.pid();
    const id = await waitFor(() => visibleWindowIds(pid)[0], { timeoutMs: 10_000, what: "the program's window" });
    return windowGeometryOf(id);
  }

  /** Every window of the program that is mapped and larger than a few pixels (menus too). */
  async visibleWindows() {
    return visibleWindowIds(await this.pid())
      .map(windowGeometryOf)
      .filter((g) => g.width > 10 && g.height > 10);
  }

  /** The screen point at the centre of the element with this test id (or at `dx`, `dy` in it). */
  async screenPointOf(testId, { dx = null, dy = null } = {}) {
    const rect = await this.session.execute(
      `const r = document.querySelector('[data-testid="${testId}"]').getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height };`,
    );
    const window = await this.windowGeometry();
    return {
      x: Math.round(window.x + rect.left + (dx ?? rect.width / 2)),
      y: Math.round(window.y + rect.top + (dy ?? rect.height / 2)),
    };
  }

  /**
   * Waits until the window's geometry has every field of `want` ({x, y, width, height}, any of them);
   * the failure names the geometry the window kept.
   */
  async waitForGeometry(want, what) {
    let seen;
    try {
      return await waitFor(async () => {
        seen = await this.windowGeometry();
        return Object.entries(want).every(([k, v]) => seen[k] === v) && seen;
      }, { what });
    } catch (error) {
      throw new Error(`${what}: wanted ${JSON.stringify(want)}, the window stayed ${JSON.stringify(seen)}`, {
        cause: error,
      });
    }
  }

  /** Saves what the page shows as artifacts/screenshots/<name>.png and returns the file. */
  async screenshot(name) {
    const file = path.join(config.artifacts, 'screenshots', `${safeName(name)}.png`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    // The driver captures the last painted frame: wait for the page to paint what it now holds.
    await this.session.executeAsync(
      'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
    );
    fs.writeFileSync(file, await this.session.screenshot());
    return file;
  }

  /** Closes the window from the page, as its Close button does; resolves with the exit status. */
  async closeWindow() {
    // Asked a moment after the script has returned, so that the driver gets its answer before the
    // program is gone.
    await this.session.execute('setTimeout(() => window.__brimwell.invoke("plugin:window|close"), 50); return true;');
    const status = await waitFor(() => (this.exitStatus() === null ? null : { code: this.exitStatus() }), {
      timeoutMs: 10_000,
      what: 'the program to exit',
    });
    await this.session.delete();
    return status.code;
  }

  /** Ends the session (and with it the program) if it is still there, and waits until it is gone. */
  async quit() {
    await this.session.delete();
    const pid = readNumber(this.files.pid);
    if (pid !== null) await waitFor(() => !processRuns(pid), { timeoutMs: 10_000, what: 'the program to end' });
  }
}

function visibleWindowIds(pid) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' })
      .split('\n')
      .map((line) => line.trim())
      .filter((line) => line !== '');
  } catch {
    return [];  // xdotool exits 1 while no window matches
  }
}

function windowGeometryOf(id) {
  const text = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
  const field = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(text)?.[1]);
  return { x: field('X'), y: field('Y'), width: field('WIDTH'), height: field('HEIGHT') };
}

/** Real X input at a screen point, as a person gives it: xdotool runs each argument list in turn. */
export function xdotool(...commands) {
  for (const args of commands) execFileSync('xdotool', args.map(String));
}

/** The size of the X screen: {width, height}. */
export function screenSize() {
  const [width, height] = execFileSync('xdotool', ['getdisplaygeometry'], { encoding: 'utf8' })
    .trim()
    .split(/\s+/)
    .map(Number);
  return { width, height };
}

/** Where a window of the given size lies when it is centred on the screen. */
export function centredAt(width, height) {
  const screen = screenSize();
  return { x: Math.floor((screen.width - width) / 2), y: Math.floor((screen.height - height) / 2) };
}

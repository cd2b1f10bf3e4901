// A small W3C WebDriver client over the built-in fetch: only what the tests use. Every request has a
// short time limit so that a stuck driver or window fails the test instead of hanging the tier.

const kRequestTimeoutMs = 20_000;
const kElementKey = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, error, message) {
    super(`${error}: ${message}`);
    this.status = status;
    this.error = error;
  }
}

async function request(url, method, body, timeoutMs = kRequestTimeoutMs) {
  let response;
  try {
    response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (cause) {
    throw new Error(`WebDriver ${method} ${url} failed: ${cause.message}`, { cause });
  }
  const text = await response.text();
  let payload;
  try {
    payload = JSON.parse(text);
  } catch {
    throw new WebDriverError(response.status, 'unreadable answer', text.slice(0, 200));
  }
  const value = payload?.value;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && response.status >= 400)) {
    throw new WebDriverError(response.status, value?.error ?? 'unknown error', value?.message ?? text);
  }
  return value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  #call(method, path, body, timeoutMs) {
    return request(`${this.base}/session/${this.id}${path}`, method, body, timeoutMs);
  }

  setTimeouts(timeouts) {
    return this.#call('POST', '/timeouts', timeouts);
  }

  /** Runs `script` (a function body) in the page and returns its value. */
  execute(script, args = []) {
    return this.#call('POST', '/execute/sync', { script, args });
  }

  /** Runs `script` with a callback as its last argument; resolves with what the script passes it. */
  executeAsync(script, args = []) {
    return this.#call('POST', '/execute/async', { script, args });
  }

  url() {
    return this.#call('GET', '/url');
  }

  /** The page as a PNG image (a Buffer). */
  async screenshot() {
    return Buffer.from(await this.#call('GET', '/screenshot'), 'base64');
  }

  /** The element for a CSS selector, or null when there is none. */
  async find(selector) {
    const found = await this.#call('POST', '/elements', { using: 'css selector', value: selector });
    return found.length ? found[0][kElementKey] : null;
  }

  async findAll(selector) {
    const found = await this.#call('POST', '/elements', { using: 'css selector', value: selector });
    return found.map((entry) => entry[kElementKey]);
  }

  click(element) {
    return this.#call('POST', `/element/${element}/click`, {});
  }

  /** Types `text` into the element as key presses ("\uE007" is Enter). */
  type(element, text) {
    return this.#call('POST', `/element/${element}/value`, { text });
  }

  attribute(element, name) {
    return this.#call('GET', `/element/${element}/attribute/${encodeURIComponent(name)}`);
  }

  /** Ends the session; the driver ends the program with it. A program that is already gone is fine. */
  async delete() {
    try {
      await this.#call('DELETE', '', undefined, 10_000);
    } catch {
      // The window was closed by the test, or the program died: nothing is left to end.
    }
  }
}

export async function newSession(base, capabilities, timeoutMs = 30_000) {
  const value = await request(`${base}/session`, 'POST', { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
  return new Session(base, value.sessionId);
}

export async function driverReady(base) {
  try {
    const value = await request(`${base}/status`, 'GET', undefined, 2_000);
    return value?.ready === true;
  } catch {
    return false;
  }
}

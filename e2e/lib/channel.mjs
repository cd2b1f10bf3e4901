// The page's own channel to the host, watched from inside the page: every message it posts is noted
// (command and arguments), and the messages of one command (and tweak id) can be held on their way to
// the host until they are released, as a command that takes seconds on Windows would be.
import assert from 'node:assert/strict';

// The channel looks its message handler up on every call, so the handler's own postMessage is wrapped,
// once; a later call only changes what is held. postMessage answers with a promise of the host's reply:
// a held message's promise settles once it is sent and answered.
const kWatch = `
  const [cmd, tweakId] = arguments;
  const handler = window.webkit.messageHandlers.brimwell;
  if (!window.__channelWatch) {
    const send = handler.postMessage.bind(handler);
    const watch = { send, hold: null, held: [], posted: [] };
    window.__channelWatch = watch;
    handler.postMessage = (text) => {
      const message = JSON.parse(text);
      watch.posted.push({ cmd: message.cmd, args: message.args ?? null });
      const hold = watch.hold;
      if (!hold || message.cmd !== hold.cmd || (hold.tweakId !== null && message.args?.tweakId !== hold.tweakId))
        return send(text);
      return new Promise((resolve, reject) => watch.held.push({ text, resolve, reject }));
    };
  }
  const watch = window.__channelWatch;
  watch.hold = cmd === null ? null : { cmd, tweakId };
  return handler.postMessage !== watch.send;`;

const kRelease = `
  const watch = window.__channelWatch;
  watch.hold = null;
  for (const { text, resolve, reject } of watch.held.splice(0)) watch.send(text).then(resolve, reject);
  return true;`;

/** Notes every message the page posts from now on, holding none. */
export async function watchChannel(app) {
  assert.equal(await app.session.execute(kWatch, [null, null]), true, 'the channel took the watching handler');
}

/**
 * Holds the messages of `cmd` (of `tweakId` only, when given) until `releaseHeld`; the other messages go
 * on. A hold replaces the one before, whose messages stay held until the release.
 */
export async function holdCommand(app, cmd, tweakId = null) {
  assert.equal(await app.session.execute(kWatch, [cmd, tweakId]), true, 'the channel took the holding handler');
}

export function heldCount(app) {
  return app.session.execute('return window.__channelWatch.held.length;');
}

/** Sends what is held, in order, and holds nothing more. */
export function releaseHeld(app) {
  return app.session.execute(kRelease);
}

/** The arguments of each message of `cmd` posted since the channel was first watched, in order. */
export function postedArgs(app, cmd) {
  return app.session.execute(
    'return window.__channelWatch.posted.filter((m) => m.cmd === arguments[0]).map((m) => m.args);',
    [cmd],
  );
}

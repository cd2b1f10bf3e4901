// The page side of the command channel, injected at document start into the app's own page only.
// __BRIMWELL_KEY__ and __BRIMWELL_ORIGIN__ are replaced by the host with JSON texts.
(function () {
  "use strict";
  if (window.__brimwell || location.origin !== __BRIMWELL_ORIGIN__) return;
  var key = __BRIMWELL_KEY__;
  var handler = window.webkit.messageHandlers.brimwell;
  var nextId = 1;
  var never = new Promise(function () {});

  // The host answers through the message's own reply with the JSON text {id, ok, value | error}:
  // JSON.parse reads a large reply far faster than the script engine reads the same value written
  // as a literal. The failure is passed on exactly as sent. A message the host dropped is answered
  // with nothing, and its call never settles.
  function settle(text) {
    if (typeof text !== "string") return never;
    var reply = JSON.parse(text);
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  function invoke(cmd, args) {
    var message = { id: nextId++, cmd: String(cmd), key: key };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.payload = "bytes";
    else message.args = args === undefined ? {} : args;
    var text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return handler.postMessage(text).then(settle);
  }

  Object.defineProperty(window, "__brimwell", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
  });
})();

// The page side of the command channel, injected at document start into the app's own page only.
// __BRIMWELL_KEY__ and __BRIMWELL_ORIGIN__ are replaced by the host with JSON texts.
(function () {
  "use strict";
  if (window.__brimwell || location.origin !== __BRIMWELL_ORIGIN__) return;
  var key = __BRIMWELL_KEY__;
  var pending = new Map();
  var nextId = 1;

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      var message = { id: id, cmd: String(cmd), key: key };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.payload = "bytes";
      else message.args = args === undefined ? {} : args;
      var text;
      try {
        text = JSON.stringify(message);
      } catch (e) {
        reject(String(e));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      window.webkit.messageHandlers.brimwell.postMessage(text);
    });
  }

  // Called by the host with the JSON text {id, ok, value | error}: JSON.parse reads a large reply
  // far faster than the script engine reads the same value written as a literal. The failure is
  // passed on exactly as sent.
  function settle(text) {
    var reply = JSON.parse(text);
    var entry = pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value);
    else entry.reject(reply.error);
  }

  Object.defineProperty(window, "__brimwell", {
    value: Object.freeze({ invoke: invoke, __settle: settle }),
    writable: false,
    configurable: false,
  });
})();

// The page side of the command channel, injected at document start into the app's own page only.
// __BRIMWELL_KEY__ and __BRIMWELL_ORIGIN__ are replaced by the host with JSON texts.
(function () {
  "use strict";
  if (window.__brimwell || location.origin !== __BRIMWELL_ORIGIN__) return;
  var key = __BRIMWELL_KEY__;
  var handler = window.webkit.messageHandlers.brimwell;
  var nextId = 1;
  var never = new Promise(function () {});
  // Long replies handed over apart from their message's reply, by id: the reply itself, or the
  // call waiting for it when the message's reply came first.
  var apart = new Map();

  // Replies are the JSON text {id, ok, value | error}: JSON.parse reads a large reply far faster
  // than the script engine reads the same value written as a literal. The failure is passed on
  // exactly as sent.
  function result(reply) {
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  function deliver(text) {
    var reply = JSON.parse(text);
    var waiting = apart.get(reply.id);
    if (typeof waiting === "function") {
      apart.delete(reply.id);
      waiting(reply);
    } else {
      apart.set(reply.id, reply);
    }
  }

  function handedApart(id) {
    var reply = apart.get(id);
    if (reply !== undefined) {
      apart.delete(id);
      return Promise.resolve(reply);
    }
    return new Promise(function (resolve) {
      apart.set(id, resolve);
    });
  }

  function invoke(cmd, args) {
    var id = nextId++;
    var message = { id: id, cmd: String(cmd), key: key };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.payload = "bytes";
    else message.args = args === undefined ? {} : args;
    var text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(String(e));
    }
    // The message's reply is the text, or true when the text comes apart; a message the host
    // dropped is answered with nothing, and its call never settles.
    return handler.postMessage(text).then(function (answer) {
      if (typeof answer === "string") return result(JSON.parse(answer));
      if (answer === true) return handedApart(id).then(result);
      return never;
    });
  }

  Object.defineProperty(window, "__brimwell", {
    value: Object.freeze({ invoke: invoke, __deliver: deliver }),
    writable: false,
    configurable: false,
  });
})();

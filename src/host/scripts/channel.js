// The page side of the command channel, injected at document start into the app's own page only.
// __BRIMWELL_KEY__ and __BRIMWELL_ORIGIN__ are replaced by the host with JSON texts.
(function () {
  "use strict";
  if (window.__brimwell || window !== window.top || location.origin !== __BRIMWELL_ORIGIN__) return;
  var key = __BRIMWELL_KEY__;
  // WebKit answers a message through the promise of its postMessage; WebView2 has no such answer and
  // sends every one back as a message of its own.
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brimwell;
  var webview = !handler && window.chrome && window.chrome.webview;
  if (!handler && !webview) return;
  var nextId = 1;
  var never = new Promise(function () {});
  // The calls whose answer may come apart from their message, by the token made for each call. Only
  // calls under way are here: a text for any other token is dropped unread, so nothing the host or a
  // script of the page hands over can pile up, and a message that reuses a call's id reaches no call.
  var waiting = new Map();

  function newToken() {
    var words = crypto.getRandomValues(new Uint32Array(4));
    var token = "";
    for (var i = 0; i < words.length; i++) token += (words[i] + 0x100000000).toString(16).slice(1);
    return token;
  }

  // Replies are the JSON text {id, ok, value | error}: JSON.parse reads a large reply far faster
  // than the script engine reads the same value written as a literal. The failure is passed on
  // exactly as sent.
  function result(text) {
    var reply = JSON.parse(text);
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  // True when the text settled a call.
  function deliver(token, text) {
    var settle = waiting.get(token);
    if (settle === undefined) return false;
    waiting.delete(token);
    settle(text);
    return true;
  }

  if (webview) {
    webview.addEventListener("message", function (event) {
      var data = event.data;
      if (typeof data !== "string") return;
      var cut = data.indexOf("\n");
      if (cut > 0) deliver(data.slice(0, cut), data.slice(cut + 1));
    });
  }

  function invoke(cmd, args) {
    var id = nextId++;
    var token = newToken();
    var message = { id: id, cmd: String(cmd), key: key, token: token };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.payload = "bytes";
    else message.args = args === undefined ? {} : args;
    var text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(String(e));
    }
    // Waiting before the message leaves: its answer may come before the message's own reply.
    var apart = new Promise(function (resolve) {
      waiting.set(token, resolve);
    }).then(result);
    if (webview) {
      webview.postMessage(text);
      return apart;
    }
    // The message's reply is the text, or true when the text comes apart; a message the host
    // dropped is answered with nothing, and its call never settles.
    return handler.postMessage(text).then(
      function (answer) {
        if (answer === true) return apart;
        waiting.delete(token);
        if (typeof answer === "string") return result(answer);
        return never;
      },
      function (error) {
        waiting.delete(token);
        throw error;
      },
    );
  }

  Object.defineProperty(window, "__brimwell", {
    value: Object.freeze({ invoke: invoke, __deliver: deliver }),
    writable: false,
    configurable: false,
  });
})();

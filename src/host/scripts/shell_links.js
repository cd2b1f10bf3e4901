// Injected into every page: a click on a link that asks for a new browsing context ("_blank") with a
// web, mail or phone address goes to the system's handler instead of the app's own view.
(function () {
  'use strict';

  var kSchemes = ['http://', 'https://', 'mailto:', 'tel:'];

  function hasOpenableScheme(href) {
    for (var i = 0; i < kSchemes.length; i++) {
      if (href.indexOf(kSchemes[i]) === 0) return true;
    }
    return false;
  }

  // The nearest link at or above the click's target; the walk stops at the first one found.
  function nearestLink(node) {
    while (node) {
      if (node.nodeType === 1 && node.matches('a')) return node;
      node = node.parentElement || null;
    }
    return null;
  }

  function onClick(event) {
    var link = nearestLink(event.target);
    if (!link) return;
    // An SVG link's href and target are objects, not texts; such a link does not qualify.
    var href = link.href;
    if (typeof href !== 'string' || !href || !hasOpenableScheme(href) || link.target !== '_blank') return;
    var channel = window.__brimwell;
    if (!channel || typeof channel.invoke !== 'function') return;
    event.preventDefault();
    channel.invoke('plugin:shell|open', { path: href }).catch(function (error) {
      console.error('[shell] could not open a link:', error);
    });
  }

  function install() {
    document.body.addEventListener('click', onClick);
  }

  if (document.readyState === 'complete' || document.readyState === 'interactive') {
    install();
  } else {
    window.addEventListener('DOMContentLoaded', install, true);
  }
})();

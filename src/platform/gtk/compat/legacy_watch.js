// The one watcher of what a title page's parser and scripts add, for the shell's helpers of
// legacy content (page sounds and media players, media addresses, Flash movies, the scan for
// what cannot run). Runs at document start in every frame, first of the shell's isolated
// world. A helper registers the element names it handles and a function that starts it;
// while none of those elements is in the document, the helper's own code never runs, so a
// page without legacy content pays for one observer that looks at the names of what is added.
//
//   window.__lumoWatch.on(['object', 'embed'], test, start)
//
// calls start() once, the first time an element of one of the names is in the document (at
// parse time or added by script) and test(element) is true (no test: any element of the
// names). By then the helper must look at the whole document itself: what was added before
// it started is not handed to it. In frames that are not title pages nothing starts.
(function () {
  'use strict';
  if (window.__lumoWatch) return;
  var title = location.protocol === 'lumo-title:' ||
      (location.protocol === 'about:' && /^lumo-title:/.test(String(self.origin)));
  var waiting = [];
  var names = Object.create(null);
  var selector = '';
  var observer = null;

  // Starts the helpers waiting for e; true when one started.
  function offer(e) {
    var started = false;
    for (var i = 0; i < waiting.length; i++) {
      var w = waiting[i];
      if (w.names.indexOf(e.localName) < 0 || (w.test && !w.test(e))) continue;
      waiting.splice(i--, 1);
      started = true;
      try { w.start(); } catch (err) {}
    }
    return started;
  }
  function visit(n) {
    if (n.nodeType !== 1) return false;
    var started = names[n.localName] ? offer(n) : false;
    if (!n.firstElementChild || !waiting.length) return started;
    var found = n.querySelectorAll(selector);
    for (var i = 0; i < found.length && waiting.length; i++) if (offer(found[i])) started = true;
    return started;
  }
  // The names still looked for, and the observer while any helper waits.
  function changed() {
    names = Object.create(null);
    waiting.forEach(function (w) { w.names.forEach(function (name) { names[name] = true; }); });
    selector = Object.keys(names).join(',');
    if (!waiting.length) {
      if (observer) observer.disconnect();
      observer = null;
    } else if (!observer) {
      observer = new MutationObserver(function (records) {
        var started = false;
        for (var r = 0; r < records.length && waiting.length; r++) {
          var added = records[r].addedNodes;
          for (var i = 0; i < added.length && waiting.length; i++) if (visit(added[i])) started = true;
        }
        if (started) changed();
      });
      observer.observe(document, { childList: true, subtree: true });
    }
  }
  function on(list, test, start) {
    if (!title) return;
    waiting.push({ names: list, test: test, start: start });
    changed();
    if (document.documentElement && visit(document.documentElement)) changed();
  }
  Object.defineProperty(window, '__lumoWatch', { value: { on: on } });
})();

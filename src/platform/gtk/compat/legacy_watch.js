// The one watcher of what a title page's parser and scripts add, for the shell's helpers of
// legacy content (page sounds and media players, media addresses, Flash movies, the scan for
// what cannot run). Runs at document start in every frame, in the shell's isolated world after
// the markup hint and before the helpers. A helper registers the element names it handles and
// a function that starts it; while none of those elements is in the document, the helper's own
// code never runs.
//
//   window.__lumoWatch.on(['object', 'embed'], test, start, afterParse)
//   window.__lumoWatch.wants(['object', 'embed'])
//
// calls start() once, the first time an element of one of the names is in the document (at
// parse time or added by script) and test(element) is true (no test: any element of the
// names). By then the helper must look at the whole document itself: what was added before
// it started is not handed to it. In frames that are not title pages nothing starts;
// window.__lumoWatch.title says which a frame is. wants() is false where on() would never start
// the helper (no title page, or a static page without the names): a helper asks it first and
// then sets up nothing at all.
//
// Watching the parser costs a page a record for every node it adds, so it is done only where it
// can find something: the shell that served the page says which legacy tag names its markup
// holds, and a page that holds none of a helper's names (or a helper that asks for afterParse,
// having nothing to do before the document is parsed) is looked at once it is parsed, and
// watched from then on for what its scripts add. Elements that a page's external scripts write
// while it is parsed are then found when it is parsed. In a static page (the shell says nothing
// but its markup makes its content) a helper waits only for what the markup holds.
(function () {
  'use strict';
  var markup = window.__lumoMarkup;  // compat/markup_hint.js
  if (window.__lumoWatch || !markup) return;
  var title = markup.title;
  var hint = markup.names;  // the names the page's markup holds, null when the shell did not say
  var MARKUP = @MARKUP_TAGS@;  // the names the shell reads served pages for
  var waiting = [];
  var lists = Object.create(null);  // name -> the document's live list of that name, while it is parsed
  var offered = new WeakSet();
  var observer = null;
  var parsedListener = false;

  // True when the helper may find its elements while the page is parsed.
  function atParse(w) {
    if (w.afterParse) return false;
    return !hint || w.names.some(function (name) { return MARKUP.indexOf(name) < 0 || hint.indexOf(name) >= 0; });
  }

  // Offers the elements of the names looked for that were not offered yet, from lists of
  // elements (the live lists, or what a query found).
  function look(from) {
    var started = false;
    from.forEach(function (list) {
      for (var i = 0; i < list.length && waiting.length; i++) {
        if (offered.has(list[i])) continue;
        offered.add(list[i]);
        if (offer(list[i])) started = true;
      }
    });
    if (started) changed();
  }
  function waitingSelector() {
    var names = [];
    waiting.forEach(function (w) { w.names.forEach(function (n) { if (names.indexOf(n) < 0) names.push(n); }); });
    return names.join(',');
  }
  // What the observer saw. While the page is parsed the live lists answer: reading the records
  // would make a script object for every node the parser adds, which the lists do not. Once it
  // is parsed (and in a blank frame that a script writes), what is added is read from the
  // records: a live list would walk the whole document again at every change.
  function seen(records) {
    if (!waiting.length) return;
    var names = Object.keys(lists);
    if (names.length) return look(names.map(function (n) { return lists[n]; }));
    var selector = waitingSelector(), found = [];
    for (var i = 0; i < records.length; i++) {
      var added = records[i].addedNodes;
      for (var j = 0; j < added.length; j++) {
        var n = added[j];
        if (n.nodeType !== 1) continue;
        if (n.matches(selector)) found.push([n]);
        found.push(n.querySelectorAll(selector));
      }
    }
    look(found);
  }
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
  // The observer while a helper waits that can find something now, and the live lists while
  // the page is parsed. While it is parsed and no helper can, nothing is held: a live list of
  // the document costs every node the parser adds, as the observer does.
  function changed() {
    var parsing = document.readyState === 'loading';
    var wanted = Object.create(null);
    var watching = false;
    waiting.forEach(function (w) {
      if (parsing && !atParse(w)) return;
      watching = true;
      if (parsing) w.names.forEach(function (name) { wanted[name] = true; });
    });
    for (var name in lists) if (!wanted[name]) delete lists[name];
    for (var name in wanted) if (!lists[name]) lists[name] = document.getElementsByTagName(name);
    if (!watching) {
      if (observer) observer.disconnect();
      observer = null;
    } else if (!observer) {
      observer = new MutationObserver(seen);
      observer.observe(document, { childList: true, subtree: true });
    }
    if (parsing && waiting.length && !parsedListener) {
      parsedListener = true;
      document.addEventListener('DOMContentLoaded', function () {
        changed();
        if (waiting.length) look([document.querySelectorAll(waitingSelector())]);
      });
    }
  }
  // A static page holds all it ever will in its markup: a helper none of whose names it holds
  // has nothing to wait for.
  function wants(list) {
    return title && !markup.quiet(list);
  }
  function on(list, test, start, afterParse) {
    if (!title) return;
    // What the document holds already is looked at for this helper alone. While it is parsed,
    // what it holds is looked at with the rest: at document start that is nothing, and
    // touching the document's elements there would cost every page their script objects.
    if (document.readyState !== 'loading') {
      var found = document.querySelectorAll(list.join(','));
      for (var i = 0; i < found.length; i++) {
        if (test && !test(found[i])) continue;
        try { start(); } catch (err) {}
        return;
      }
    }
    if (!wants(list)) return;
    waiting.push({ names: list, test: test, start: start, afterParse: !!afterParse });
    changed();
  }
  Object.defineProperty(window, '__lumoWatch', { value: { on: on, wants: wants, title: title } });
})();

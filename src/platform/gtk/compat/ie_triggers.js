// Puts the IE shims (compat/ie_shims.js, given below as text) into a title page the moment the
// page shows it needs them, not before: setting up all of them costs every page about a third of
// a millisecond, which a page that never calls on IE pays for nothing. Runs at document start in
// every frame, in the page's own world. Each name the shims give is held by a trap on the
// object the shims put it on; the first read or write of any of them takes the traps away, runs
// the shims and then reads or writes the real member. Markup with the alpha filter, and inline
// script that names a filter, are looked for once the document is parsed (where its markup can
// hold them) and in markup added later, since the page shows those without touching any name;
// a script file that names a filter starts the shims itself before its code runs.
(function () {
  'use strict';
  var markup = window.__lumoMarkup;  // compat/markup_hint.js
  if (!markup || !markup.title || window.__lumoIeTriggers) return;
  var hint = markup.names;
  // A static page's script names none of the shims' names, and nothing else can reach it: it
  // gets no traps. Where its markup also shows no filter and links no style sheet that could,
  // nothing here has anything to look for.
  var quiet = markup.isStatic;
  if (markup.quiet(['@FILTER_WORD@', '@STYLE_LINK_MARKUP@'])) return;
  Object.defineProperty(window, '__lumoIeTriggers', { value: true });

  // The shims come as text (PageScripts::AsText), compiled when the page first needs them: as
  // code they would be most of what a page that needs none of them parses. The page's own
  // scripts run later and may change eval.
  var evaluate = eval;
  function shims() {
    evaluate(@IE_SHIMS@);
  }

  // What the shims define, by the object they define it on.
  var TRAPS = quiet ? [] : @IE_TRAPS@;
  var kept = [];  // [target, name, the descriptor the trap replaced or undefined]
  var installed = false;
  function install() {
    if (installed) return;
    installed = true;
    for (var i = kept.length - 1; i >= 0; i--) {
      var k = kept[i];
      if (k[2]) Object.defineProperty(k[0], k[1], k[2]);
      else delete k[0][k[1]];
    }
    kept = [];
    shims();
  }
  // Starts the shims and then the filter's part of them, which they put in this one's place. A
  // script file that sets or reads a filter may do so at any time without touching a name held
  // below: the shell serves it with a call of this before its code. Where the page's own inline
  // script does, the shell says so and this runs at once (at the end below).
  var filterCall = function () {
    install();
    var shimsCall = window['@FILTER_SCRIPT_CALL@'];
    if (typeof shimsCall === 'function' && shimsCall !== filterCall) shimsCall();
  };
  if (!quiet) Object.defineProperty(window, '@FILTER_SCRIPT_CALL@', { value: filterCall, configurable: true });
  TRAPS.forEach(function (entry) {
    var target = entry[0];
    entry[1].forEach(function (name) {
      var own = Object.getOwnPropertyDescriptor(target, name);
      if (own && !own.configurable) return;
      kept.push([target, name, own]);
      // A global name read without "window." calls the getter with no this.
      Object.defineProperty(target, name, {
        get: function () {
          install();
          return (this == null ? target : this)[name];
        },
        set: function (v) {
          install();
          (this == null ? target : this)[name] = v;
        },
        configurable: true, enumerable: own ? own.enumerable : false
      });
    });
  });

  // ---- what shows without a name being touched ----------------------------------------------
  var ALPHA = /alpha\s*\(/i;
  function scriptsNameFilter() {
    var scripts = document.scripts;
    for (var i = 0; i < scripts.length; i++) if (/\.filter\s*=|filters/.test(scripts[i].text)) return true;
    var handlers = ['onmouseover', 'onmouseout', 'onclick', 'onload', 'onmousemove', 'onmousedown', 'onmouseup'];
    return !!document.querySelector(handlers.map(function (h) { return '[' + h + '*="filter" i]'; }).join(','));
  }
  var fetched = new WeakSet();
  // True when root (or what it holds) shows the alpha filter; linked style sheets are read and
  // install when they do.
  function alphaIn(root) {
    if (!root.querySelectorAll) return false;
    if (root.nodeType === 1 && ((root.getAttribute('style') || '').match(ALPHA) || sheetHasAlpha(root))) return true;
    if (root.querySelector('[style*="alpha" i]')) return true;
    var sheets = root.querySelectorAll('style, link[rel~="stylesheet" i]');
    for (var i = 0; i < sheets.length; i++) if (sheetHasAlpha(sheets[i])) return true;
    return false;
  }
  function linkedAlpha() {
    var links = document.querySelectorAll('link[rel~="stylesheet" i]');
    for (var i = 0; i < links.length; i++) if (sheetHasAlpha(links[i])) return true;
    return false;
  }
  function sheetHasAlpha(n) {
    if (n.localName === 'style') return ALPHA.test(n.textContent);
    if (n.localName !== 'link' || !/(^|\s)stylesheet(\s|$)/i.test(n.rel || '') || !n.href || fetched.has(n)) return false;
    fetched.add(n);
    fetch(n.href).then(function (r) { return r.ok ? r.text() : ''; }).then(function (css) {
      if (ALPHA.test(css)) install();
    }, function () {});
    return false;
  }
  // Once the document is parsed. Its markup is read only where it can show a filter: the shell
  // found a filter word in the markup, or did not say (a script file that writes one holds the
  // filter itself, and is served with the call that starts the layer before its code); linked
  // style sheets are read in any case, except in a static page that links none. Nothing can add
  // markup to a static page later.
  function parsed() {
    if (installed) return;
    var readMarkup = markup.holds('@FILTER_WORD@');
    var links = !quiet || markup.holds('@STYLE_LINK_MARKUP@');
    if (readMarkup ? scriptsNameFilter() || alphaIn(document) : links && linkedAlpha()) return install();
    if (quiet) return;
    var observer = new MutationObserver(function (records) {
      for (var i = 0; i < records.length && !installed; i++) {
        var added = records[i].addedNodes;
        for (var j = 0; j < added.length && !installed; j++) if (added[j].nodeType === 1 && alphaIn(added[j])) install();
      }
      if (installed) observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true });
  }
  if (hint && hint.indexOf('@SCRIPTED_FILTER_MARKUP@') >= 0) filterCall();
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', parsed);
  else parsed();
})();

// Finds what a title page holds that the engine cannot run (VBScript, ActiveX controls, Java
// applets) and reports each element once to the shell, which judges it and traces it. Runs in
// the shell's isolated world in every frame of the title's pages, from the first such element
// on: once the document is parsed, and then for the elements scripts add.
(function () {
  var watch = window.__lumoWatch;
  var NAMES = ['script', 'object', 'applet', 'embed'];
  if (!watch || !watch.wants(NAMES)) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.lumoCompat || window.__lumoScan) return;
  window.__lumoScan = true;
  function attr(e, name) { return e.getAttribute(name) || ''; }
  function suspect(e) {
    if (e.localName === 'script') return /vb/i.test(attr(e, 'language') + attr(e, 'type'));
    if (e.localName === 'embed') return /java/i.test(attr(e, 'type'));
    return true;
  }
  watch.on(NAMES, suspect, function () {
    var SELECTOR = 'script[language], script[type], object, applet, embed[type]';
    var seen = new WeakSet();
    function report(e) {
      if (seen.has(e)) return;
      seen.add(e);
      if (!suspect(e)) return;
      handlers.lumoCompat.postMessage({
        page: location.href, tag: e.localName, language: attr(e, 'language'), type: attr(e, 'type'),
        classId: attr(e, 'classid'), codeType: attr(e, 'codetype'), code: attr(e, 'code'),
        source: attr(e, 'src') || attr(e, 'data')
      });
    }
    function scan(root) {
      if (root.nodeType === 1 && root.matches(SELECTOR)) report(root);
      var found = root.querySelectorAll ? root.querySelectorAll(SELECTOR) : [];
      for (var i = 0; i < found.length; i++) report(found[i]);
    }
    function start() {
      scan(document);
      new MutationObserver(function (records) {
        for (var i = 0; i < records.length; i++) {
          var added = records[i].addedNodes;
          for (var j = 0; j < added.length; j++) if (added[j].nodeType === 1) scan(added[j]);
        }
      }).observe(document, { childList: true, subtree: true });
    }
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  }, true);
})();

// Finds what a title page holds that the engine cannot run (VBScript, ActiveX controls, Java
// applets) and reports each element once to the shell, which judges it and traces it. Runs in
// an isolated world in every frame of the title's pages, once the document is parsed, and then
// only for the elements scripts add.
(function () {
  if (window.__lumoScan) return;
  window.__lumoScan = true;
  var title = location.protocol === 'lumo-title:' ||
      (location.protocol === 'about:' && /^lumo-title:/.test(String(self.origin)));
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!title || !handlers || !handlers.lumoCompat) return;
  var SELECTOR = 'script[language], script[type], object, applet, embed[type]';
  var seen = new WeakSet();
  function attr(e, name) { return e.getAttribute(name) || ''; }
  function report(e) {
    if (seen.has(e)) return;
    seen.add(e);
    var tag = e.localName;
    if (tag === 'script' && !/vb/i.test(attr(e, 'language') + attr(e, 'type'))) return;
    if (tag === 'embed' && !/java/i.test(attr(e, 'type'))) return;
    handlers.lumoCompat.postMessage({
      page: location.href, tag: tag, language: attr(e, 'language'), type: attr(e, 'type'),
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
})();

// What the shell that served a title page says its markup holds, read once in each world of the
// page, at document start before the shell's other scripts of that world, and kept for them as
// window.__lumoMarkup:
//   title     the frame is a title page (its own address, or a blank or srcdoc frame of one);
//   names     the names of legacy content (tags, then words and tokens) that its markup holds,
//             from a server timing entry of the navigation; null when the shell did not say (a
//             blank or srcdoc frame, a page it could not read whole);
//   isStatic  the shell says the page is static (nothing but its own markup makes its content or
//             runs its code) and no other window can reach into it: it is no frame, no opener;
//   legacy    the legacy layer's parts run (PageScripts::AddLegacyToPage): a title page that is
//             not plain, static and holding nothing else;
//   holds(n)  whether the markup may hold n: true when the shell did not say;
//   quiet(ns) the page is static and its markup holds none of the names ns: nothing in it can
//             need what handles them.
// Reading the entry makes the engine build script objects of the timing interfaces in the world
// that reads it. The shell's world reads it first; where the page is static and holds nothing
// else, the page's world asks by an event, which the shell's world cancels, and reads nothing.
(function (shellWorld) {
  var kept = window.__lumoMarkup;
  if (kept && kept.doc === document) return;
  var title = location.protocol === 'lumo-title:' ||
      (location.protocol === 'about:' && /^lumo-title:/.test(String(self.origin)));
  var ASK = 'lumo-markup-static';
  var names = null;
  if (title && !shellWorld && !document.dispatchEvent(new Event(ASK, { cancelable: true })))
    names = ['@STATIC_MARKUP@'];
  if (title && !names) {
    try {
      var entry = performance.getEntriesByType('navigation')[0];
      var timing = (entry && entry.serverTiming) || [];
      for (var i = 0; i < timing.length && !names; i++)
        if (timing[i].name === 'lumo-markup') names = timing[i].description.split(' ').filter(Boolean);
    } catch (e) {}
  }
  var isStatic = false;
  try {
    isStatic = !!names && names.indexOf('@STATIC_MARKUP@') >= 0 && window.top === window && !window.opener;
  } catch (e) {}
  var plain = isStatic && names.length === 1;
  if (shellWorld && plain) document.addEventListener(ASK, function (e) { e.preventDefault(); }, { once: true });
  function holds(name) { return !names || names.indexOf(name) >= 0; }
  Object.defineProperty(window, '__lumoMarkup', {
    value: {
      doc: document, title: title, names: names, isStatic: isStatic, legacy: title && !plain, holds: holds,
      quiet: function (list) { return isStatic && !list.some(holds); }
    },
    configurable: true
  });
})(@SHELL_WORLD@);

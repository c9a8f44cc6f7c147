  // The names of legacy content (tags, then words) that the page's markup holds, as the shell
  // that served it says in a server timing entry of the navigation; null when it did not say
  // (a blank or srcdoc frame, a page it could not read whole).
  function markupHint() {
    try {
      var entry = performance.getEntriesByType('navigation')[0];
      var timing = (entry && entry.serverTiming) || [];
      for (var i = 0; i < timing.length; i++)
        if (timing[i].name === 'lumo-markup') return timing[i].description.split(' ').filter(Boolean);
    } catch (e) {}
    return null;
  }
  // True when the shell says the page is static (nothing but its own markup makes its content or
  // runs its code) and no other window can reach into it: it is no frame and has no opener.
  function staticPage(hint) {
    try {
      return !!hint && hint.indexOf('@STATIC_MARKUP@') >= 0 && window.top === window && !window.opener;
    } catch (e) {
      return false;
    }
  }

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

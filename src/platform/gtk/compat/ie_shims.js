// What pages written for Internet Explorer call and the engine lacks. Runs at document start in
// every frame, in the page's own world so that page scripts see it, and does nothing outside
// the title's pages (a blank frame a title page makes has the title's origin). Where the
// engine already does what IE did (window.event, event.srcElement, returnValue and
// cancelBubble on events, document.all(...) calls, innerText, insertAdjacentHTML, addRule) its
// own behaviour stays; everything here is defined lazily or on prototypes, so a page that uses
// none of it pays for one pass over this script.
(function () {
  'use strict';
  var title = location.protocol === 'lumo-title:' ||
      (location.protocol === 'about:' && /^lumo-title:/.test(String(self.origin)));
  if (!title || window.__lumoIeShims) return;
  Object.defineProperty(window, '__lumoIeShims', { value: true });

  var DIALOG = 'lumo-dialog:///';

  function define(target, name, value) {
    if (!target || Object.prototype.hasOwnProperty.call(target, name)) return;
    Object.defineProperty(target, name, { value: value, writable: true, configurable: true });
  }
  function accessor(target, name, get, set) {
    if (!target || Object.prototype.hasOwnProperty.call(target, name)) return;
    Object.defineProperty(target, name, { get: get, set: set, configurable: true });
  }
  // Members of every element, kept on Object.prototype: adding a property to the engine's
  // element prototype makes it set up all of that prototype's properties first, which every
  // page would pay for. For other objects the names stay plain properties.
  function elementMember(name, get) {
    accessor(Object.prototype, name, function () {
      return this instanceof Element ? get.call(this) : undefined;
    }, function (v) {
      try {
        Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true });
      } catch (err) {}
    });
  }
  function ownerOf(object, name) {
    for (var p = object; p; p = Object.getPrototypeOf(p))
      if (Object.prototype.hasOwnProperty.call(p, name)) return p;
    return null;
  }

  // ---- document.all: a truthy collection ------------------------------------------------
  // The engine's document.all is falsy (HTMLAllCollection), so `if (document.all)` takes the
  // branch for other browsers. It is replaced by a callable view of the same live collection.
  var allOwner = ownerOf(document, 'all');
  var nativeAll = allOwner && Object.getOwnPropertyDescriptor(allOwner, 'all');
  function elementsNamed(doc, key) {
    var found = [];
    var all = doc.getElementsByTagName('*');
    for (var i = 0; i < all.length; i++) {
      var e = all[i];
      if (e.id === key || (e.getAttribute && e.getAttribute('name') === key)) found.push(e);
    }
    return found;
  }
  function collectionOf(list) {
    // What IE answered for a name several elements carry: a small collection of them.
    var c = function (i) { return list[i] || null; };
    c.length = list.length;
    c.item = function (i) { return list[Number(i)] || null; };
    for (var i = 0; i < list.length; i++) c[i] = list[i];
    return c;
  }
  function byKey(doc, all, key, sub) {
    if (typeof key === 'number' || /^\d+$/.test(String(key))) return all[Number(key)] || null;
    key = String(key);
    // The engine's own lookup (ids, and names where HTML gives them) answers as IE did: one
    // element, or a collection when several share the name. IE also took the name of any
    // element: those are looked for only when the engine finds nothing.
    var hit = all.namedItem(key);
    var found = hit ? (hit.nodeType === 1 ? [hit] : Array.prototype.slice.call(hit)) : elementsNamed(doc, key);
    if (!found.length) return null;
    if (sub !== undefined) return found[Number(sub)] || null;
    if (hit) return hit;
    return found.length === 1 ? found[0] : collectionOf(found);
  }
  var allViews = new WeakMap();
  function allOf(doc) {
    installFilter();
    var view = allViews.get(doc);
    if (view) return view;
    var all = nativeAll.get.call(doc);
    var methods = {
      item: function (key, sub) { return byKey(doc, all, key, sub); },
      namedItem: function (key) { return byKey(doc, all, key); },
      tags: function (name) { return doc.getElementsByTagName(String(name)); },
      urns: function () { return []; }
    };
    var target = function () {};
    view = new Proxy(target, {
      apply: function (t, self, args) { return byKey(doc, all, args[0], args[1]); },
      get: function (t, key) {
        if (key === 'length') return all.length;
        if (typeof key === 'symbol') {
          if (key === Symbol.iterator) return function () { return Array.prototype.values.call(all); };
          if (key === Symbol.toPrimitive) return undefined;
          return undefined;
        }
        if (Object.prototype.hasOwnProperty.call(methods, key)) return methods[key];
        if (key === 'toString') return function () { return '[object HTMLCollection]'; };
        if (key === 'constructor' || key === 'prototype' || key === 'call' || key === 'apply' || key === 'bind')
          return undefined;
        return byKey(doc, all, key) || undefined;
      },
      has: function (t, key) {
        if (typeof key === 'symbol') return false;
        return key === 'length' || Object.prototype.hasOwnProperty.call(methods, key) || !!byKey(doc, all, key);
      }
    });
    allViews.set(doc, view);
    return view;
  }
  // On this document itself, not the prototype (which would have to set up all its members).
  if (nativeAll && nativeAll.get) {
    Object.defineProperty(document, 'all', {
      get: function () { return allOf(this); }, configurable: true, enumerable: true
    });
  }

  // ---- attachEvent / detachEvent / fireEvent ----------------------------------------------
  // IE called these handlers with window.event set to the event (the engine sets it during
  // every listener's call) and `this` the window; `return false` cancels the default action.
  var attached = new WeakMap();
  function eventType(name) { return String(name).replace(/^on/i, '').toLowerCase(); }
  define(EventTarget.prototype, 'attachEvent', function (name, handler) {
    installFilter();
    if (typeof handler !== 'function') return false;
    var type = eventType(name);
    var map = attached.get(this);
    if (!map) { map = new Map(); attached.set(this, map); }
    var key = type + '\u0000';
    var list = map.get(key) || [];
    for (var i = 0; i < list.length; i++) if (list[i].handler === handler) return true;
    var wrapper = function (e) {
      var result = handler.call(window, e);
      if (result === false && e.cancelable) e.preventDefault();
      return result;
    };
    list.push({ handler: handler, wrapper: wrapper });
    map.set(key, list);
    this.addEventListener(type, wrapper, false);
    return true;
  });
  define(EventTarget.prototype, 'detachEvent', function (name, handler) {
    var type = eventType(name);
    var map = attached.get(this);
    var list = map && map.get(type + '\u0000');
    if (!list) return;
    for (var i = 0; i < list.length; i++) {
      if (list[i].handler === handler) {
        this.removeEventListener(type, list[i].wrapper, false);
        list.splice(i, 1);
        return;
      }
    }
  });
  define(EventTarget.prototype, 'fireEvent', function (name, template) {
    var type = eventType(name);
    var e;
    if (/^(click|dblclick|mouse)/.test(type)) e = new MouseEvent(type, { bubbles: true, cancelable: true });
    else if (/^key/.test(type)) e = new KeyboardEvent(type, { bubbles: true, cancelable: true });
    else e = new Event(type, { bubbles: true, cancelable: true });
    return this.dispatchEvent(e);
  });
  define(document, 'createEventObject', function () { return new Event('lumo'); });

  // ---- window.external, home-page behaviour -------------------------------------------------
  // On the interface's prototype where the engine has one: reading window.external at every
  // page start would make the object for pages that never use it.
  var external = typeof External === 'function' && External.prototype;
  if (!external) {
    external = window.external;
    if (!external || typeof external !== 'object') {
      external = {};
      try { Object.defineProperty(window, 'external', { value: external, configurable: true }); } catch (err) {}
    }
  }
  ['AddFavorite', 'AddChannel', 'AddDesktopComponent', 'AddToFavoritesBar', 'AutoCompleteSaveForm',
   'AutoScan', 'ImportExportFavorites', 'NavigateAndFind', 'ShowBrowserUI', 'AddSearchProvider',
   'addFavorite'].forEach(function (name) {
    try { define(external, name, function () {}); } catch (err) {}
  });
  ['IsSubscribed', 'IsSearchProviderInstalled'].forEach(function (name) {
    try { define(external, name, function () { return 0; }); } catch (err) {}
  });
  elementMember('setHomePage', function () { return function () {}; });
  elementMember('isHomePage', function () { return function () { return false; }; });

  // ---- currentStyle, runtimeStyle ----------------------------------------------------------
  elementMember('currentStyle', function () { installFilter(); return getComputedStyle(this); });
  elementMember('runtimeStyle', function () { return this.style; });

  // ---- style.pixelLeft/Top/Width/Height, posLeft/... -----------------------------------------
  // Defined on Object.prototype, whose few properties cost nothing to change: giving a new
  // property to the style declaration's prototype makes the engine set up all of its several
  // hundred CSS properties first, a millisecond and more for every page. For any other object
  // the names behave as plain properties.
  var isStyle = function (o) { return o instanceof CSSStyleDeclaration; };
  function styleAccessor(name, get, set) {
    accessor(Object.prototype, name, function () {
      return isStyle(this) ? get.call(this) : undefined;
    }, function (v) {
      if (isStyle(this)) return set.call(this, v);
      try {
        Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true });
      } catch (err) {}
    });
  }
  ['Left', 'Top', 'Width', 'Height'].forEach(function (side) {
    var prop = side.toLowerCase();
    styleAccessor('pixel' + side, function () {
      var v = parseFloat(this[prop]);
      return isNaN(v) ? 0 : Math.round(v);
    }, function (v) {
      this[prop] = Math.round(Number(v) || 0) + 'px';
    });
    styleAccessor('pos' + side, function () {
      var v = parseFloat(this[prop]);
      return isNaN(v) ? 0 : v;
    }, function (v) {
      var unit = /[a-z%]+$/i.exec(String(this[prop]));
      this[prop] = (Number(v) || 0) + (unit ? unit[0] : 'px');
    });
  });

  // ---- the alpha filter ---------------------------------------------------------------------
  // filter:alpha(opacity=N), -ms-filter:"progid:DXImageTransform.Microsoft.Alpha(Opacity=N)"
  // and style.filter = 'alpha(opacity=N)' are opacity N/100; the engine drops them as invalid.
  var ALPHA = /alpha\s*\([^)]*?opacity\s*[=:]\s*['"]?\s*([\d.]+)/i;
  function alphaOpacity(text) {
    var m = ALPHA.exec(String(text || ''));
    if (!m) return null;
    var n = Math.max(0, Math.min(100, parseFloat(m[1])));
    return isNaN(n) ? null : String(n / 100);
  }
  var ieFilter = new WeakMap();
  // style.filter = 'alpha(...)' needs the style declarations' prototype changed, and changing
  // it makes the engine set up its several hundred CSS properties first (about a millisecond
  // and a half a page). It is done once a page shows it is written for IE: it reads
  // document.all, element.filters or currentStyle, attaches an event, or its inline scripts or
  // event attributes name a filter (looked at when the document is parsed).
  var filterInstalled = false;
  function installFilter() {
    if (filterInstalled) return;
    filterInstalled = true;
    var owner = ownerOf(document.documentElement.style, 'filter');
    var native = owner && Object.getOwnPropertyDescriptor(owner, 'filter');
    if (!native || !native.set) return;
    Object.defineProperty(owner, 'filter', {
      get: function () {
        var kept = ieFilter.get(this);
        return kept !== undefined ? kept : native.get.call(this);
      },
      set: function (v) {
        var opacity = alphaOpacity(v);
        if (opacity === null) {
          ieFilter.delete(this);
          native.set.call(this, v);
          return;
        }
        ieFilter.set(this, String(v));
        this.opacity = opacity;
      },
      configurable: true, enumerable: native.enumerable
    });
  }
  // A script file that names a filter is served with a call of this before its code.
  Object.defineProperty(window, '@FILTER_SCRIPT_CALL@', { value: installFilter, configurable: true });
  function scriptsNameFilter() {
    if (filterInstalled) return;
    var scripts = document.scripts;
    for (var i = 0; i < scripts.length; i++) {
      if (/\.filter\s*=|filters/.test(scripts[i].text)) return installFilter();
    }
    var handlers = ['onmouseover', 'onmouseout', 'onclick', 'onload', 'onmousemove', 'onmousedown', 'onmouseup'];
    var selector = handlers.map(function (h) { return '[' + h + '*="filter" i]'; }).join(',');
    if (document.querySelector(selector)) installFilter();
  }
  // element.filters.alpha.opacity and filters.item('DXImageTransform.Microsoft.Alpha').opacity
  elementMember('filters', function () {
    installFilter();
    var el = this;
    var alpha = {};
    Object.defineProperty(alpha, 'opacity', {
      get: function () {
        var o = parseFloat(getComputedStyle(el).opacity);
        return isNaN(o) ? 100 : Math.round(o * 100);
      },
      set: function (v) { el.style.opacity = String(Math.max(0, Math.min(100, Number(v) || 0)) / 100); }
    });
    Object.defineProperty(alpha, 'enabled', { get: function () { return true; }, set: function () {} });
    var list = [alpha];
    list.alpha = alpha;
    list.Alpha = alpha;
    list.item = function (name) { return typeof name === 'number' ? list[name] : alpha; };
    return list;
  });
  // Rules of style sheets, in the text the engine dropped them from.
  function alphaRules(css) {
    var out = '';
    css = css.replace(/\/\*[\s\S]*?\*\//g, '');
    var re = /([^{}]+)\{([^{}]*)\}/g, m;
    while ((m = re.exec(css))) {
      var selector = m[1].trim();
      if (!selector || selector.charAt(0) === '@') continue;
      var opacity = alphaOpacity(m[2]);
      if (opacity !== null) out += selector + '{opacity:' + opacity + '}\n';
    }
    return out;
  }
  function addRulesAfter(node, rules) {
    if (!rules || !node.parentNode) return;
    var s = document.createElement('style');
    s.setAttribute('data-lumo', 'alpha');
    s.textContent = rules;
    node.parentNode.insertBefore(s, node.nextSibling);
  }
  function styleAttribute(el) {
    var text = el.getAttribute('style');
    if (!text || !/alpha/i.test(text)) return;
    var opacity = alphaOpacity(text);
    if (opacity !== null && !el.style.opacity) el.style.opacity = opacity;
  }
  var sheetsDone = new WeakSet();
  function styleSheetNode(n) {
    if (sheetsDone.has(n)) return;
    if (n.localName === 'style' && n.getAttribute('data-lumo') !== 'alpha') {
      sheetsDone.add(n);
      if (/alpha/i.test(n.textContent)) addRulesAfter(n, alphaRules(n.textContent));
    } else if (n.localName === 'link' && /(^|\s)stylesheet(\s|$)/i.test(n.rel || '') && n.href) {
      sheetsDone.add(n);
      fetch(n.href).then(function (r) { return r.ok ? r.text() : ''; }).then(function (css) {
        if (/alpha/i.test(css)) addRulesAfter(n, alphaRules(css));
      }, function () {});
    }
  }
  function alphaIn(root) {
    if (!root.querySelectorAll) return;
    if (root.nodeType === 1) {
      if (root.hasAttribute('style')) styleAttribute(root);
      if (root.localName === 'style' || root.localName === 'link') styleSheetNode(root);
    }
    var styled = root.querySelectorAll('[style*="alpha" i]');
    for (var i = 0; i < styled.length; i++) styleAttribute(styled[i]);
    var sheets = root.querySelectorAll('style, link[rel~="stylesheet" i]');
    for (var j = 0; j < sheets.length; j++) styleSheetNode(sheets[j]);
  }
  function watchAlpha() {
    scriptsNameFilter();
    alphaIn(document);
    // Markup that scripts add later (innerHTML, document.write of a frame) is looked at too.
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var added = records[i].addedNodes;
        for (var j = 0; j < added.length; j++) if (added[j].nodeType === 1) alphaIn(added[j]);
      }
    }).observe(document, { childList: true, subtree: true });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watchAlpha);
  else watchAlpha();

  // ---- document.createStyleSheet, styleSheet.cssText ---------------------------------------
  define(document, 'createStyleSheet', function (href, index) {
    var doc = this;
    var node;
    if (href) {
      node = doc.createElement('link');
      node.rel = 'stylesheet';
      node.href = href;
    } else {
      node = doc.createElement('style');
    }
    var head = doc.head || doc.getElementsByTagName('head')[0] || doc.documentElement;
    var sheets = head.querySelectorAll('style, link[rel~="stylesheet" i]');
    var before = typeof index === 'number' && index >= 0 ? sheets[index] : null;
    head.insertBefore(node, before || null);
    return node.sheet || { addRule: function () { return -1; }, removeRule: function () {}, rules: [], cssRules: [] };
  });
  accessor(CSSStyleSheet.prototype, 'cssText', function () {
    var text = '';
    for (var i = 0; i < this.cssRules.length; i++) text += this.cssRules[i].cssText + '\n';
    return text;
  }, function (v) {
    while (this.cssRules.length) this.deleteRule(0);
    var node = this.ownerNode;
    if (node && node.localName === 'style') node.textContent = String(v);
    var rules = alphaRules(String(v));
    if (rules && node) addRulesAfter(node, rules);
  });
  if (!CSSStyleSheet.prototype.addRule) {
    define(CSSStyleSheet.prototype, 'addRule', function (selector, style, index) {
      var at = typeof index === 'number' && index >= 0 ? index : this.cssRules.length;
      return this.insertRule(selector + '{' + (style || '') + '}', at);
    });
  }

  // ---- window.navigate, document.frames, window.frames(...) --------------------------------
  define(window, 'navigate', function (url) { location.href = String(url); });
  // IE's frames collection is also a function: frames(0), frames('name'), frames.item(...).
  var framesView = null;
  function frameOf(key) {
    if (typeof key === 'number' || /^\d+$/.test(String(key))) return window[Number(key)] || null;
    try {
      var w = window[String(key)];
      if (w && w.window === w && w !== window) return w;
    } catch (err) {}
    for (var i = 0; i < window.length; i++) {
      try { if (window[i].name === String(key)) return window[i]; } catch (err) {}
    }
    return null;
  }
  function frames() {
    if (framesView) return framesView;
    framesView = new Proxy(function () {}, {
      apply: function (t, self, args) { return frameOf(args[0]); },
      get: function (t, key) {
        if (key === 'length') return window.length;
        if (key === 'item') return frameOf;
        if (key === 'window' || key === 'self') return window;
        if (typeof key === 'symbol') return window[key];
        var w = frameOf(key);
        if (w) return w;
        var v = window[key];
        return typeof v === 'function' ? v.bind(window) : v;
      },
      has: function (t, key) { return key in window; }
    });
    return framesView;
  }
  try {
    Object.defineProperty(window, 'frames', { get: frames, set: function () {}, configurable: true });
  } catch (err) {}
  accessor(document, 'frames', frames);

  // ---- showModalDialog, showModelessDialog, dialogArguments, returnValue --------------------
  // The shell opens the dialog in a window of its own with a web process of its own (this
  // page's process waits in the synchronous request until the dialog is closed) and answers the
  // request with the dialog's returnValue. Arguments and the value travel as JSON: plain data
  // comes across, objects of this page (window, functions) do not.
  function post(path, fields) {
    var body = new URLSearchParams(fields).toString();
    var x = new XMLHttpRequest();
    x.open('POST', DIALOG + path, false);
    x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
    try {
      x.send(body);
    } catch (err) {
      return null;
    }
    return x.status === 200 ? x.responseText : null;
  }
  function toJson(value) {
    try {
      var text = JSON.stringify(value === undefined ? null : value);
      return text === undefined ? 'null' : text;
    } catch (err) {
      return 'null';
    }
  }
  function fromJson(text) {
    if (!text) return undefined;
    try { return JSON.parse(text); } catch (err) { return undefined; }
  }
  function openDialog(url, args, features, modal) {
    var address;
    try { address = new URL(String(url === undefined ? '' : url), document.baseURI).href; } catch (err) { return undefined; }
    var answer = post(modal ? 'modal' : 'modeless',
                      { url: address, args: toJson(args), features: String(features || ''), opener: location.href });
    if (modal) return fromJson(answer);
    // A modeless dialog is a window of its own already shown; a page only keeps its handle.
    return { closed: false, close: function () {}, focus: function () {}, dialogArguments: args };
  }
  define(window, 'showModalDialog', function (url, args, features) { return openDialog(url, args, features, true); });
  define(window, 'showModelessDialog', function (url, args, features) { return openDialog(url, args, features, false); });
  if (window === window.top) {
    // Whether this page is a dialog's, and its arguments, are asked of the shell on first use:
    // pages that are no dialog's never ask, or ask once.
    var dialog;
    function dialogState() {
      if (dialog === undefined) {
        var answer = post('arguments', {});
        dialog = answer === null ? null : { args: fromJson(answer) };
      }
      return dialog;
    }
    var returned;
    accessor(window, 'dialogArguments', function () {
      var d = dialogState();
      return d ? d.args : undefined;
    }, function (v) {
      var d = dialogState();
      if (d) d.args = v;
    });
    accessor(window, 'returnValue', function () { return returned; }, function (v) {
      returned = v;
      if (dialogState()) post('return', { value: toJson(v) });
    });
  }

  // ---- window.createPopup --------------------------------------------------------------------
  // IE's popup: a borderless box above everything, filled through its own document, that
  // closes when the reader presses a button anywhere else or another popup shows; one shows at
  // a time. Here it is a borderless iframe of about:blank (the title's origin, so the page fills
  // its document and the shims run in it) fixed over the top document, whose origin stands for
  // the screen's. Nothing is made before a page calls createPopup.
  define(window, 'createPopup', function () {
    var topWindow = window, topDocument = document;
    try {
      if (window.top.document) { topWindow = window.top; topDocument = window.top.document; }
    } catch (err) {}
    // The popup showing, shared by every frame of the window.
    var state = topWindow.__lumoPopup;
    if (!state) {
      state = { shown: null };
      Object.defineProperty(topWindow, '__lumoPopup', { value: state });
    }
    var frame = topDocument.createElement('iframe');
    frame.setAttribute('data-lumo', 'popup');
    frame.setAttribute('frameborder', '0');
    frame.setAttribute('scrolling', 'no');
    frame.setAttribute('tabindex', '-1');
    frame.style.cssText = 'position:fixed;display:none;left:0;top:0;width:0;height:0;margin:0;padding:0;' +
        'border:0;background:#fff;z-index:2147483647';
    (topDocument.body || topDocument.documentElement).appendChild(frame);
    var doc = frame.contentDocument;
    if (doc && !doc.body) {
      doc.open();
      doc.write('<!DOCTYPE html><html><head></head><body></body></html>');
      doc.close();
    }
    if (doc && doc.head) {
      var base = doc.createElement('style');
      base.textContent = 'body{margin:0;overflow:hidden}';
      doc.head.appendChild(base);
    }
    var watched = [];
    function pressedElsewhere() { popup.hide(); }
    // The windows of the page a button press can land in: the top one and its frames, the
    // popups' own frames left out.
    function pageWindows(w, out) {
      out.push(w);
      for (var i = 0; i < w.length; i++) {
        try {
          var child = w[i];
          var owner = child.frameElement;
          if (owner && owner.getAttribute('data-lumo') === 'popup') continue;
          if (child.document) pageWindows(child, out);
        } catch (err) {}
      }
      return out;
    }
    function watch(on) {
      watched.forEach(function (w) {
        try { w.removeEventListener('mousedown', pressedElsewhere, true); } catch (err) {}
      });
      watched = on ? pageWindows(topWindow, []) : [];
      watched.forEach(function (w) { w.addEventListener('mousedown', pressedElsewhere, true); });
    }
    var popup = {
      show: function (x, y, width, height, element) {
        var left = Number(x) || 0, top = Number(y) || 0;
        if (element && element.getBoundingClientRect) {
          // From the element's corner, through the frames it lies in, to the top document.
          var r = element.getBoundingClientRect();
          left += r.left;
          top += r.top;
          try {
            for (var w = element.ownerDocument.defaultView; w && w !== topWindow && w.frameElement; w = w.parent) {
              var f = w.frameElement, fr = f.getBoundingClientRect();
              left += fr.left + f.clientLeft;
              top += fr.top + f.clientTop;
            }
          } catch (err) {}
        }
        if (state.shown && state.shown !== popup) state.shown.hide();
        frame.style.left = Math.round(left) + 'px';
        frame.style.top = Math.round(top) + 'px';
        frame.style.width = Math.max(0, Math.round(Number(width) || 0)) + 'px';
        frame.style.height = Math.max(0, Math.round(Number(height) || 0)) + 'px';
        frame.style.display = 'block';
        state.shown = popup;
        watch(true);
      },
      hide: function () {
        frame.style.display = 'none';
        if (state.shown === popup) state.shown = null;
        watch(false);
      }
    };
    Object.defineProperty(popup, 'document', { get: function () { return frame.contentDocument; }, enumerable: true });
    Object.defineProperty(popup, 'isOpen', { get: function () { return state.shown === popup; }, enumerable: true });
    // A popup of a frame's page goes with that page.
    if (topWindow !== window) {
      window.addEventListener('pagehide', function () {
        popup.hide();
        if (frame.parentNode) frame.parentNode.removeChild(frame);
      });
    }
    return popup;
  });

  // ---- execScript -----------------------------------------------------------------------------
  define(window, 'execScript', function (code, language) {
    if (language && !/^\s*j(ava)?script\s*$/i.test(String(language))) {
      post('unsupported', { what: String(language), page: location.href });
      return null;
    }
    return (0, eval)(String(code));
  });
})();

/*
 * Holds two JavaScript programs that work as a pair across two script worlds, and hands them out
 * as text. The reporter starts with the first object, embed or bgsound, sets up its listeners,
 * then dispatches "lumo-page-media", which makes the shim compile itself and convert the
 * document's elements. Video players are replaced by video elements; sounds stay in place, marked
 * with data-lumo-sound attributes, and raise "lumo-page-sound" for every call. The reporter reads
 * those attributes and posts messages to the shell. The two share only the DOM, so attribute and
 * event names must match on both sides, and the listeners must exist before the start event.
 */
#include "page_media_script.h"

#include "page_scripts.h"

namespace lumo {

namespace {

// The body of the page-world shim: T is the tables. It is run by the shell's reporter (below)
// when the first <object>, <embed> or <bgsound> of the page appears, possibly while the page
// is still read: what the document holds by then is converted as if the parser had just added
// it.
constexpr const char kShim[] = R"JS(
  var soundCount = 0;
  function ext(src) {
    var m = /\.([A-Za-z0-9]+)(?:[?#].*)?$/.exec(src || '');
    return m ? m[1].toLowerCase() : '';
  }
  function kindOf(src, type) {
    type = (type || '').toLowerCase();
    var e = ext(src);
    if (T.audio.indexOf(e) >= 0) return 'audio';
    if (T.video.indexOf(e) >= 0) return 'video';
    if (/^audio\//.test(type) || type === 'application/x-midi') return 'audio';
    if (/^video\//.test(type) || type === 'application/x-mplayer2' || type === 'application/vnd.rn-realmedia' ||
        type === 'audio/x-pn-realaudio-plugin') return 'video';
    return '';
  }
  function params(el) {
    var out = {};
    for (var i = 0; i < el.attributes.length; i++) out[el.attributes[i].name.toLowerCase()] = el.attributes[i].value;
    var ps = el.querySelectorAll ? el.querySelectorAll('param') : [];
    for (var j = 0; j < ps.length; j++) {
      var n = (ps[j].getAttribute('name') || '').toLowerCase();
      if (n && !(n in out)) out[n] = ps[j].getAttribute('value') || '';
    }
    return out;
  }
  function player(el) {
    if (el.localName !== 'object') return null;
    var id = (el.getAttribute('classid') || '').replace(/^\s*clsid:\s*/i, '').replace(/[{}\s]/g, '').toUpperCase();
    return T.players[id] || null;
  }
  function truthy(v, dflt) {
    if (v === undefined || v === null) return dflt;
    v = String(v).trim().toLowerCase();
    if (v === '') return dflt;
    return !(v === 'false' || v === '0' || v === 'no' || v === 'off' || v === 'none' || v === 'invisible');
  }
  function absolute(src) {
    // Titles wrote paths with backslashes too.
    try { return new URL(String(src).replace(/\\/g, '/'), document.baseURI).href; } catch (e) { return src; }
  }
  function size(el, p, name) {
    var v = p[name];
    if (v !== undefined && /^\s*\d+\s*(px)?\s*$/.test(v)) return parseInt(v, 10);
    if (v !== undefined && /%\s*$/.test(v)) return v.trim();
    return null;
  }
  function copyIdentity(from, to) {
    ['id', 'name', 'class', 'style', 'title', 'align'].forEach(function (a) {
      if (from.hasAttribute(a)) to.setAttribute(a, from.getAttribute(a));
    });
  }
  function sourceOf(el, p, cls) {
    var names = cls ? cls.src : ['src', 'data', 'filename', 'url'];
    for (var i = 0; i < names.length; i++) {
      var v = p[names[i].toLowerCase()];
      if (v) return v;
    }
    return el.getAttribute('src') || el.getAttribute('data') || '';
  }

  // A media player as a <video> of its size.
  function toVideo(el, p, cls, src) {
    var v = document.createElement('video');
    copyIdentity(el, v);
    var w = size(el, p, 'width'), h = size(el, p, 'height');
    if (w !== null) v.style.width = typeof w === 'number' ? w + 'px' : w;
    if (h !== null) v.style.height = typeof h === 'number' ? h + 'px' : h;
    v.style.objectFit = 'fill';
    v.style.backgroundColor = 'black';
    if (getComputedStyle(el).display === 'inline') v.style.display = 'inline-block';
    var autoStart = truthy(p[(cls ? cls.autoStart : 'autostart').toLowerCase()], cls ? cls.name !== 'QuickTime' : true);
    if (!cls && p.autoplay !== undefined) autoStart = truthy(p.autoplay, true);
    var controlsName = cls ? cls.controls.toLowerCase() : 'controls';
    var showControls = controlsName ? truthy(p[controlsName], !!cls) : false;
    if (!cls && p.controller !== undefined) showControls = truthy(p.controller, false);
    if (truthy(p.hidden, false) === true && p.hidden !== undefined) v.style.display = 'none';
    if (showControls) v.setAttribute('controls', '');
    var plays = parseInt(p[(cls && cls.playCount ? cls.playCount : 'playcount').toLowerCase()] || '', 10);
    if (truthy(p.loop, false) && p.loop !== undefined) plays = 0;
    var left = isNaN(plays) ? 1 : plays;
    v.addEventListener('ended', function () {
      if (left === 0 || --left > 0) { v.currentTime = 0; v.play().catch(function () {}); }
    });
    if (autoStart) v.setAttribute('autoplay', '');
    v.preload = 'auto';
    if (src) v.setAttribute('src', absolute(src));
    var state = { autoStart: autoStart };
    function open(url) {
      v.setAttribute('src', absolute(url));
      if (state.autoStart) v.play().catch(function () {});
    }
    function play() { return v.play().catch(function () {}); }
    function stop() { v.pause(); try { v.currentTime = 0; } catch (e) {} }
    function pause() { v.pause(); }
    var methods = { Play: play, Run: play, DoPlay: play, Stop: stop, DoStop: stop, Pause: pause, DoPause: pause,
                    SetURL: open, SetSource: open, Open: open };
    Object.keys(methods).forEach(function (m) { v[m] = methods[m]; });
    ['URL', 'FileName', 'Filename', 'SRC', 'Source'].forEach(function (name) {
      Object.defineProperty(v, name, { configurable: true, get: function () { return v.getAttribute('src') || ''; },
                                       set: function (url) { open(url); } });
    });
    Object.defineProperty(v, 'playState', { configurable: true, get: function () {
      return v.ended || (v.paused && v.currentTime === 0) ? 1 : (v.paused ? 2 : 3); } });
    v.settings = {};
    Object.defineProperty(v.settings, 'autoStart', { get: function () { return state.autoStart; },
                                                    set: function (b) { state.autoStart = !!b; } });
    Object.defineProperty(v.settings, 'volume', { get: function () { return Math.round(v.volume * 100); },
                                                 set: function (n) { v.volume = Math.max(0, Math.min(100, n)) / 100; } });
    Object.defineProperty(v.settings, 'mute', { get: function () { return v.muted; }, set: function (b) { v.muted = !!b; } });
    Object.defineProperty(v.settings, 'playCount', { get: function () { return left; }, set: function (n) { left = n | 0; } });
    if (cls && cls.controls === 'uiMode') {
      // Windows Media Player 7 and later: player.controls.play() and friends.
      var controls = { play: play, stop: stop, pause: pause };
      Object.defineProperty(controls, 'currentPosition', { get: function () { return v.currentTime; },
                                                          set: function (t) { v.currentTime = t; } });
      Object.defineProperty(v, 'controls', { configurable: true, get: function () { return controls; },
                                             set: function () {} });
    }
    el.replaceWith(v);
    return v;
  }

  // A sound element: methods that hand its calls to the shell, announced to the reporter. The
  // element stays (pages reach it as document.name), out of sight; a sound that was not hidden
  // gets a small control in its place: play and stop.
  function toSound(el, p, src, tag) {
    var target = el;
    if (tag !== 'bgsound') {
      var hidden = (p.hidden !== undefined && truthy(p.hidden, true)) || p.width === '0' || p.height === '0';
      el.style.display = 'none';
      if (!hidden) {
        var bar = document.createElement('span');
        bar.style.display = 'inline-block';
        var w = size(el, p, 'width'), h = size(el, p, 'height');
        if (typeof w === 'number') bar.style.width = w + 'px';
        if (typeof h === 'number') bar.style.height = h + 'px';
        ['\u25b6', '\u25a0'].forEach(function (label, i) {
          var b = document.createElement('button');
          b.type = 'button';
          b.textContent = label;
          b.addEventListener('click', function () { send(target, i === 0 ? 'play' : 'stop'); });
          bar.appendChild(b);
        });
        el.after(bar);
      }
    }
    target.setAttribute('data-lumo-sound', String(++soundCount));
    target.setAttribute('data-lumo-sound-tag', tag);
    target.setAttribute('data-lumo-sound-src', absolute(src));
    target.setAttribute('data-lumo-sound-attrs', JSON.stringify(p));
    function call(op) { return function () { send(target, op); }; }
    var methods = { play: call('play'), Play: call('play'), Run: call('play'), DoPlay: call('play'),
                    stop: call('stop'), Stop: call('stop'), DoStop: call('stop'),
                    pause: call('pause'), Pause: call('pause'), DoPause: call('pause') };
    Object.keys(methods).forEach(function (m) { target[m] = methods[m]; });
    send(target, 'add');
    return target;
  }
  function send(el, op) {
    el.setAttribute('data-lumo-sound-op', op);
    el.dispatchEvent(new Event('lumo-page-sound', { bubbles: true }));
  }

  function convert(el) {
    if (!el.isConnected || el.hasAttribute('data-lumo-sound')) return;
    var tag = el.localName;
    var p = params(el);
    if (tag === 'bgsound') {
      if (p.src) toSound(el, p, p.src, 'bgsound');
      return;
    }
    var cls = player(el);
    if (tag === 'object' && !cls && !el.getAttribute('data')) return;
    var src = sourceOf(el, p, cls);
    var kind = kindOf(src, p.type);
    if (!src && !cls) return;
    if (kind === 'audio') {
      toSound(el, p, src, tag);
    } else if (kind === 'video' || (cls && kind === '')) {
      toVideo(el, p, cls, src);
    }
  }
  function scan(root) {
    if (!root.querySelectorAll) return;
    var found = root.querySelectorAll('object, embed, bgsound');
    var list = [];
    if (root.nodeType === 1 && /^(object|embed|bgsound)$/.test(root.localName)) list.push(root);
    for (var i = 0; i < found.length; i++) list.push(found[i]);
    // Outer objects first: a player's nested <embed> goes with it.
    for (var j = 0; j < list.length; j++) convert(list[j]);
  }
  // While the page is read, elements are converted as the parser adds them, so that a page's
  // script calling a sound's play() or a player's Play() finds the method: the engine hands
  // this observer what was added before it runs each of the page's scripts. A <bgsound> or an
  // <embed> is whole when it is added; an <object>'s params follow it, so an object waits
  // until something after it has been added. What lies inside an object goes with it, when the
  // whole document has been read (outer objects first).
  var ready = false;
  var filling = [];  // objects the parser may still be adding params to
  function insideObject(el) { return !!(el.parentElement && el.parentElement.closest('object')); }
  // `after`: the last node added, when the records do not end with it.
  function parsed(records, after) {
    var last = after || null;
    for (var i = 0; i < records.length; i++)
      for (var j = 0; j < records[i].addedNodes.length; j++) {
        var n = records[i].addedNodes[j];
        if (!after) last = n;
        if (n.nodeType !== 1) continue;
        var list = /^(object|embed|bgsound)$/.test(n.localName) ? [n] : [];
        var found = n.querySelectorAll('object, embed, bgsound');
        for (var k = 0; k < found.length; k++) list.push(found[k]);
        for (var m = 0; m < list.length; m++) {
          if (insideObject(list[m])) continue;
          if (list[m].localName === 'object') filling.push(list[m]);
          else convert(list[m]);
        }
      }
    if (!last) return;
    filling = filling.filter(function (el) {
      if (el.contains(last) || !(el.compareDocumentPosition(last) & Node.DOCUMENT_POSITION_FOLLOWING)) return true;
      convert(el);
      return false;
    });
  }
  // The node the parser added last: what follows an object in the document.
  function lastNode() {
    var n = document;
    while (n.lastChild) n = n.lastChild;
    return n;
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', function () {
      ready = true;
      filling = [];
      scan(document);
    });
    if (document.documentElement) parsed([{ addedNodes: [document.documentElement] }], lastNode());
  } else {
    ready = true;
    scan(document);
  }
  new MutationObserver(function (records) {
    if (!ready) return parsed(records);
    for (var i = 0; i < records.length; i++)
      for (var j = 0; j < records[i].addedNodes.length; j++) {
        var n = records[i].addedNodes[j];
        if (n.nodeType === 1) scan(n);
      }
  }).observe(document, { childList: true, subtree: true });
)JS";

// In the isolated world: started with the first <object>, <embed> or <bgsound> of a title
// page; it then starts the page-world shim (event "lumo-page-media").
constexpr const char kReporter[] = R"JS(
(function () {
  var watch = window.__lumoWatch;
  var NAMES = ['object', 'embed', 'bgsound'];
  if (!watch || !watch.wants(NAMES)) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.lumoPageSound || window.__lumoPageSoundReporter) return;
  window.__lumoPageSoundReporter = true;
  watch.on(NAMES, null, function () {
    var doc = Date.now().toString(36) + Math.random().toString(36).slice(2);
    var known = {};
    function post(m) { m.doc = doc; m.page = location.href; handlers.lumoPageSound.postMessage(m); }
    document.addEventListener('lumo-page-sound', function (e) {
      var el = e.target;
      if (!el || el.nodeType !== 1) return;
      var id = el.getAttribute('data-lumo-sound');
      var op = el.getAttribute('data-lumo-sound-op');
      if (!id || !op) return;
      if (op === 'add') {
        known[id] = el;
        post({ op: 'add', id: id, tag: el.getAttribute('data-lumo-sound-tag') || '',
               src: el.getAttribute('data-lumo-sound-src') || '', attrs: el.getAttribute('data-lumo-sound-attrs') || '{}' });
      } else {
        post({ op: op, id: id });
      }
    }, true);
    new MutationObserver(function () {
      for (var id in known) {
        if (!known[id].isConnected) {
          delete known[id];
          post({ op: 'remove', id: id });
        }
      }
    }).observe(document, { childList: true, subtree: true });
    window.addEventListener('pagehide', function () { post({ op: 'left' }); });
    document.dispatchEvent(new Event('lumo-page-media'));
  });
})();
)JS";

}  // namespace

// The tables reach the script as an argument: the page's global scope is left as it was. The
// shim comes as text (PageScripts::AsText), compiled only in a page that holds what it handles.
std::string PageMediaShimScript(const std::string& tables) {
  // The parentheses make this a function expression, so evaluating the text yields the function
  // without running it; the tables are passed as T when it is called. Everything the shim declares
  // stays local to that function. Inside, params() lets an attribute win over a param of the same
  // name, and the first of two equal params win. kindOf() tries the file extension before the
  // declared type: for "a/SONG.WAV?x=1" ext() gives "wav", which is looked up in T.audio, then in
  // T.video, and only when both lack it does the type decide.
  const std::string shim = "(function (T) {\n" + std::string(kShim) + "})";
  // Only title pages get the listener. The alias of eval is taken at document start, and calling
  // through it evaluates in the global scope, so the shim does not see the wrapper's variables.
  // __lumoPageMedia is set before the evaluation and cannot be rewritten: a second start event
  // does nothing, where a second shim would count its sounds from 1 again and reuse ids the
  // reporter already knows. The tables go in unescaped as the call's argument, so they must be a
  // valid JavaScript expression; with an empty string T would be undefined and the first lookup in
  // it would throw.
  return "(function () {\n"
         "  var markup = window.__lumoMarkup;  // compat/markup_hint.js\n"
         "  if (!markup || !markup.title) return;\n"
         "  var evaluate = eval;\n"
         "  document.addEventListener('lumo-page-media', function () {\n"
         "    if (window.__lumoPageMedia) return;\n"
         "    Object.defineProperty(window, '__lumoPageMedia', { value: true });\n"
         "    evaluate(" +
         PageScripts::AsText(shim, "lumo-page-media.js") + ")(" + tables + ");\n  });\n})();\n";
}

// The text is a static constant: callers must not free it, and it stays valid for the whole run.
// Sound ids restart at 1 in each document, so each message also carries a doc key made of the time
// and a random number; id 1 in two frames is thus two different sounds. A first bgsound posts
// "add" with id 1, its tag, source and attributes, and a later play() posts only "play" with the
// same id and doc. An element moved within one script is connected again when the observer runs,
// so no "remove" is posted for it. On pagehide, "left" covers the whole document without naming
// ids.
const char* PageSoundReporterScript() { return kReporter; }

}  // namespace lumo

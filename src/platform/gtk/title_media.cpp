#include "title_media.h"

#include <webkit2/webkit2.h>

#include "content/page_markup.h"
#include "content/title_address.h"
#include "framework/text.h"
#include "framework/trace.h"

namespace lumo {

namespace {

constexpr const char kMediaHandler[] = "lumoMedia";

// Installed at document start in every frame, in the isolated world, and started by the first
// <video>, <audio> or <source> of a title page, or by the page world handing over a media
// element (kPlayHook: one made outside the document by new Audio(src), or one about to play
// from a title-scheme address). Every such element of the document whose src names a title
// file (as the parser made it or as a script set it) is sent to the shell, and its src set to
// the answer; a media element that was playing (or asked to play) plays again from the new
// address. The failed load of the title-scheme address is kept from the page's own error
// handlers while the answer is awaited; an address the shell cannot map raises it then.
constexpr const char kMediaHook[] = R"JS(
(function () {
  var watch = window.__lumoWatch;
  // A static page that holds no media element and makes no sound by name hands nothing over.
  if (!watch || !watch.wants(@MEDIA_NAMES@)) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.lumoMedia || window.__lumoMediaHooked) return;
  window.__lumoMediaHooked = true;
  var visit = null;
  function start() {
    if (visit) return;
    var pending = new WeakMap();
    var failed = new WeakSet();
    var guarded = new WeakSet();
    function isMedia(n) { return n.localName === 'video' || n.localName === 'audio'; }
    function isSource(n) { return n.localName === 'source' && n.parentElement && isMedia(n.parentElement); }
    function keepError(e) {
      var t = e.target;
      if (t && t.nodeType === 1 && e.isTrusted && pending.has(t)) {
        failed.add(t);
        e.stopImmediatePropagation();
      }
    }
    function map(el) {
      var value = el.getAttribute('src');
      if (!value) return;
      var url;
      try { url = new URL(value, el.baseURI).href; } catch (e) { return; }
      if (!/^lumo-title:/i.test(url) || pending.get(el) === url) return;
      pending.set(el, url);
      var media = isMedia(el) ? el : el.parentElement;
      // The error of an element outside the document does not pass the window.
      if (!el.isConnected && !guarded.has(el)) {
        guarded.add(el);
        el.addEventListener('error', keepError, true);
      }
      handlers.lumoMedia.postMessage(url).then(function (answer) {
        if (pending.get(el) !== url) return;
        pending.delete(el);
        if (el.getAttribute('src') !== value) return;
        if (!answer) {
          if (failed.delete(el)) el.dispatchEvent(new Event('error'));
          settled(media);
          return;
        }
        var play = media && !media.paused;
        el.setAttribute('src', answer);
        if (el !== media && media) media.load();
        if (play) media.play().catch(function () {});
        settled(media);
      }, function () { pending.delete(el); settled(media); });
    }
    // Tells the page-world play() (kPlayHook) that the element's address is settled.
    function settled(media) { if (media) media.dispatchEvent(new Event('lumo-media-settled')); }
    visit = function (n) {
      if (n.nodeType !== 1) return;
      if (isMedia(n) || isSource(n)) map(n);
      if (n.querySelectorAll) {
        var found = n.querySelectorAll('video, audio, source');
        for (var i = 0; i < found.length; i++) if (isMedia(found[i]) || isSource(found[i])) map(found[i]);
      }
    };
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var r = records[i];
        if (r.type === 'attributes') {
          if (isMedia(r.target) || isSource(r.target)) map(r.target);
        } else {
          for (var j = 0; j < r.addedNodes.length; j++) visit(r.addedNodes[j]);
        }
      }
    }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['src'] });
    window.addEventListener('error', keepError, true);
    document.dispatchEvent(new Event('lumo-media'));
    if (document.documentElement) visit(document.documentElement);
  }
  watch.on(['video', 'audio', 'source'], null, start);
  if (!watch.title) return;
  // The page world hands an element over as the related target of this event.
  document.addEventListener('lumo-media-map', function (e) {
    var el = e.relatedTarget;
    if (!el || el.nodeType !== 1 || el.ownerDocument !== document) return;
    if (el.localName !== 'video' && el.localName !== 'audio') return;
    start();
    visit(el);
  }, true);
})();
)JS";

// In the page's own world, from the moment the hook above starts (event "lumo-media"), the
// page first reads Audio or it makes a media element with createElement: play() on a media
// element of a title page whose address is still a title-scheme one hands the element to the
// hook and waits until the hook has put the file: address in its place (or found none), so the
// page's promise is that of the real load (a play() begun on the old address would be aborted
// by the change). new Audio(src) hands its element over as it makes it, since no watcher sees
// an element outside the document. Changing the media elements' prototype costs every page
// that has none a third of a millisecond, hence the wait for the first one; a play() called
// before the hook starts (an element made, added and played in one go) plays once the address
// is settled, but its promise is the failed load's. A static page that holds no media element
// and names no Audio gets none of it.
constexpr const char kPlayHook[] = R"JS(
(function () {
  var markup = window.__lumoMarkup;  // compat/markup_hint.js
  if (!markup || !markup.title) return;
  if (markup.quiet(@MEDIA_NAMES@)) return;
  function handOver(el) {
    try { document.dispatchEvent(new FocusEvent('lumo-media-map', { relatedTarget: el })); } catch (e) {}
  }
  function titleSource(el) {
    var src = el.getAttribute('src');
    if (!src) {
      var s = el.querySelector('source[src]');
      src = s && s.getAttribute('src');
    }
    if (!src) return false;
    try { return /^lumo-title:/i.test(new URL(src, el.baseURI).href); } catch (e) { return false; }
  }
  function hook() {
    if (!window.HTMLMediaElement || HTMLMediaElement.prototype.__lumoPlay) return;
    var play = HTMLMediaElement.prototype.play;
    Object.defineProperty(HTMLMediaElement.prototype, '__lumoPlay', { value: play });
    HTMLMediaElement.prototype.play = function () {
      var el = this;
      if (!(el instanceof HTMLMediaElement) || !titleSource(el)) return play.call(el);
      return new Promise(function (resolve, reject) {
        el.addEventListener('lumo-media-settled', function () { play.call(el).then(resolve, reject); }, { once: true });
        handOver(el);
      });
    };
  }
  document.addEventListener('lumo-media', hook, { once: true });
  // An element that createElement makes is outside the document until it is put there: the
  // first audio or video made so starts the hook, and this maker goes. A static page's script
  // does not name createElement.
  var create = document.createElement;
  if (!markup.isStatic && typeof create === 'function' &&
      !Object.prototype.hasOwnProperty.call(document, 'createElement')) {
    var maker = function createElement(name) {
      var el = create.apply(this, arguments);
      if (/^(audio|video)$/i.test(String(name))) {
        if (document.createElement === maker) delete document.createElement;
        hook();
      }
      return el;
    };
    Object.defineProperty(document, 'createElement', { value: maker, writable: true, configurable: true });
  }
  // Audio is taken over where the page's markup names it, or a script file of the page does
  // (served with a call of @AUDIO_SCRIPT_CALL@ before its code): reading the engine's own makes
  // it build the script objects of the media elements, a tenth of a millisecond that a page
  // which never names it would pay for nothing. Named in the markup, it is trapped until it is
  // first read, then replaced by a maker that hands over what it makes. A page that takes it
  // over asks the windows it reaches by name (parent, top, opener) to do the same.
  var taken = false;
  function takeOver(now) {
    if (taken) return;
    taken = true;
    [window.parent, window.top, window.opener].forEach(function (w) {
      try {
        if (w && w !== window && typeof w.@AUDIO_SCRIPT_CALL@ === 'function') w.@AUDIO_SCRIPT_CALL@();
      } catch (e) {}
    });
    var own = Object.getOwnPropertyDescriptor(window, 'Audio');
    if (!own || !own.configurable || typeof own.value !== 'function') return;
    var Native = own.value;
    var Audio = function Audio(src) {
      if (!new.target) return Native.apply(this, arguments);
      var el = arguments.length ? new Native(src) : new Native();
      if (titleSource(el)) handOver(el);
      return el;
    };
    Audio.prototype = Native.prototype;
    function install() {
      hook();
      Object.defineProperty(window, 'Audio', { value: Audio, writable: true, configurable: true, enumerable: own.enumerable });
    }
    if (now) return install();
    Object.defineProperty(window, 'Audio', {
      get: function () { install(); return Audio; },
      set: function (v) { install(); window.Audio = v; },
      configurable: true, enumerable: own.enumerable
    });
  }
  if (markup.holds('@AUDIO_NAME_MARKUP@')) {
    takeOver(false);
  } else if (!markup.isStatic) {
    Object.defineProperty(window, '@AUDIO_SCRIPT_CALL@', { value: function () { takeOver(true); }, configurable: true });
  }
})();
)JS";

gboolean OnMediaAddress(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string uri = text ? text : "";
  g_free(text);
  std::optional<std::string> address = MediaAddressForTitleUri(uri);
  Trace::Emit("browser.media_address", {{"url", ShellUrlFromEngineUri(uri)}, {"address", address.value_or("")}});
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* answer = address ? jsc_value_new_string(context, address->c_str()) : jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

WebKitWebsitePolicies* TitlePagePolicies() {
  static WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  return policies;
}

}  // namespace

void AddTitleMediaHook(WebKitUserContentManager* content, const char* world, PageScripts& scripts) {
  // What either half has to do with: the media elements, and sounds made by name.
  static const std::string names =
      JsStringList(std::vector<std::string_view>{"video", "audio", "source", kAudioNameMarkup});
  static const std::string hook = ReplaceAll(kMediaHook, "@MEDIA_NAMES@", names);
  static const std::string play =
      ReplaceAll(ReplaceAll(ReplaceAll(kPlayHook, "@MEDIA_NAMES@", names), "@AUDIO_NAME_MARKUP@", kAudioNameMarkup),
                 "@AUDIO_SCRIPT_CALL@", kAudioScriptCall);
  scripts.AddLegacyToShellWorld(hook);
  scripts.AddLegacyToPage(play);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMediaHandler, world);
  g_signal_connect(content, "script-message-with-reply-received::lumoMedia", G_CALLBACK(OnMediaAddress), nullptr);
}

void UseNavigation(WebKitPolicyDecision* decision, const std::string& engineUri) {
  if (IsTitlePageAddress(engineUri)) {
    webkit_policy_decision_use_with_policies(decision, TitlePagePolicies());
  } else {
    webkit_policy_decision_use(decision);
  }
}

}  // namespace lumo

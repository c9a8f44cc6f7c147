#include "flash_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <array>
#include <filesystem>
#include <set>
#include <string_view>

#include "content/flash_movie.h"
#include "content/language_tags.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "js_values.h"
#include "script_world.h"
#include "shell/install_layout.h"
#include "title_scheme.h"

namespace lumo {

namespace fs = std::filesystem;

namespace {

// The same name is spelled out in two other places that must change with it: handlers.lumoFlash in
// the loader script and the signal detail in AddFlashLoader.
constexpr const char kMovieHandler[] = "lumoFlash";

// What Ruffle is told before it loads: play at once, no splash screen, no "click to unmute"
// overlay, the movie filling its box without black bars, no warning about unsupported content,
// getURL addresses handed to the engine as navigations (where the shell sees them), and the
// renderer (below).
constexpr const char kRuffleConfig[] =
    "{publicPath: 'lumo-flash:///', autoplay: 'on', splashScreen: false, unmuteOverlay: 'hidden',"
    " letterbox: 'off', warnOnUnsupportedContent: false, showSwfDownload: false,"
    " openUrlMode: 'allow', allowNetworking: 'all', logLevel: 'error', preferredRenderer: '@RENDERER@'}";

// Ruffle's renderers by the names its settings take, the default first. Ruffle's own choice,
// wgpu over WebGL, draws the bitmap filters (drop shadow, glow, blur, bevel), but under a
// software GL and a loaded machine its WebAssembly stops now and then as a movie starts (a
// panic, or a trap on corrupt memory), which leaves every movie of the page blank. Its older
// WebGL renderer does so several times less often, and starts movies in less time.
constexpr std::array<std::string_view, 4> kRuffleRenderers = {"webgl", "wgpu-webgl", "canvas", "webgpu"};

// Runs at document start in every frame, in the shell's isolated world, and starts with the
// first <object> or <embed> of a title page (or of a blank frame it makes). From then on the
// first movie element found, at parse time or added later by script, makes the loader insert
// the settings and ruffle.js into the page. A page without such elements runs none of it.
// After that the loader watches for Ruffle stopping (below): the page is then loaded again,
// once, marked in the session's storage so that a movie that always stops cannot loop.
constexpr const char kLoaderTemplate[] = R"JS(
(function () {
  var watch = window.__lumoWatch;
  var NAMES = ['object', 'embed'];
  if (!watch || !watch.wants(NAMES) || window.__lumoFlashWatch) return;
  window.__lumoFlashWatch = true;
  watch.on(NAMES, null, function () {
    var CLSID = @CLSID@, TYPES = @TYPES@, EXT = @EXT@, PARAMS = @PARAMS@, AVAILABLE = @AVAILABLE@;
    var handlers = window.webkit && window.webkit.messageHandlers;
    function lower(v) { return String(v || '').trim().toLowerCase(); }
    function isSwf(v) {
      v = lower(v).split(/[?#]/)[0];
      return v.length > EXT.length && v.slice(-EXT.length) === EXT;
    }
    function param(e) {
      var ps = e.getElementsByTagName('param');
      for (var k = 0; k < PARAMS.length; k++)
        for (var i = 0; i < ps.length; i++)
          if (lower(ps[i].getAttribute('name')) === PARAMS[k]) return ps[i].getAttribute('value') || '';
      return '';
    }
    // The movie an element shows ('' while its parameters are not parsed yet), or null when it
    // is no Flash movie.
    function movieOf(e) {
      if (e.localName === 'embed') {
        var src = e.getAttribute('src') || '';
        return src && (TYPES.indexOf(lower(e.getAttribute('type'))) >= 0 || isSwf(src)) ? src : null;
      }
      if (e.localName !== 'object') return null;
      var id = lower(e.getAttribute('classid')).replace(/^clsid:/, '').replace(/[{}]/g, '');
      var data = e.getAttribute('data') || param(e);
      return id === CLSID || TYPES.indexOf(lower(e.getAttribute('type'))) >= 0 || isSwf(data) ? data : null;
    }
    var found = false;
    var observer = new MutationObserver(function (records) {
      for (var r = 0; r < records.length && !found; r++) {
        var added = records[r].addedNodes;
        for (var i = 0; i < added.length && !found; i++) look(added[i]);
      }
    });
    function look(n) {
      if (n.nodeType !== 1) return;
      var name = n.localName;
      if ((name === 'object' || name === 'embed') && movieOf(n) !== null) return load(n);
      if (name === 'param' && n.parentElement && n.parentElement.localName === 'object' &&
          movieOf(n.parentElement) !== null) return load(n.parentElement);
      if (!n.firstElementChild) return;
      var inside = n.querySelectorAll('object,embed');
      for (var i = 0; i < inside.length && !found; i++) if (movieOf(inside[i]) !== null) load(inside[i]);
    }
    function load(e) {
      found = true;
      observer.disconnect();
      var page = location.href;
      // Tells the shell of the page's movie; with `stopped`, that Ruffle stopped, and whether
      // the page is loaded again.
      function report(stopped, retry) {
        var movie = movieOf(e) || '';
        try { if (movie) movie = new URL(movie, document.baseURI).href; } catch (err) {}
        var message = { page: page, movie: movie };
        if (stopped) { message.stopped = true; message.retry = retry; }
        if (handlers && handlers.lumoFlash) handlers.lumoFlash.postMessage(message);
      }
      if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', function () { report(); });
      else report();
      if (!AVAILABLE) return;
      var root = document.head || document.documentElement;
      var config = document.createElement('script');
      config.textContent = 'window.RufflePlayer = window.RufflePlayer || {};' +
          'window.RufflePlayer.config = Object.assign(window.RufflePlayer.config || {}, ' + @CONFIG@ + ');';
      root.appendChild(config);
      config.remove();
      var ruffle = document.createElement('script');
      ruffle.src = 'lumo-flash:///ruffle.js';
      root.appendChild(ruffle);
      watchRuffle(function () {
        var retry = retryMark();
        report(true, retry);
        if (retry) location.reload();
      });
    }
    // Marks the page as loaded again after Ruffle stopped; false when it was so already, when
    // there is no storage to hold the mark, or for a frame its parent wrote (about:blank or
    // srcdoc), which would come back empty.
    function retryMark() {
      if (location.protocol === 'about:') return false;
      var key = 'lumo.flash.retry:' + location.href.split('#')[0];
      try {
        if (sessionStorage.getItem(key)) return false;
        sessionStorage.setItem(key, '1');
        return sessionStorage.getItem(key) === '1';
      } catch (err) { return false; }
    }
    // Calls `stopped` once, when Ruffle's WebAssembly stops, which stops every movie of the page
    // (they share it): an error no script caught comes from WebAssembly (a RuntimeError, a trap)
    // or from a script of another origin, which the engine reports as "Script error." with no
    // file (in a title page, as a rule, those are Ruffle's: the page's own scripts are of the
    // title's origin). Ruffle's own error screen is left alone: it also says that a movie is
    // missing.
    function watchRuffle(stopped) {
      var done = false;
      window.addEventListener('error', function (ev) {
        if (done || !(/^RuntimeError\b/.test(ev.message) || (ev.message === 'Script error.' && !ev.filename))) return;
        done = true;
        stopped();
      });
    }
    if (document.documentElement) look(document.documentElement);
    if (!found) observer.observe(document, { childList: true, subtree: true });
  });
})();
)JS";

// The renderer Ruffle is asked for: $LUMO_FLASH_RENDERER when it names one, else the default.
std::string_view RuffleRenderer() {
  const char* chosen = g_getenv("LUMO_FLASH_RENDERER");
  for (std::string_view renderer : kRuffleRenderers)
    if (chosen && renderer == chosen) return renderer;
  return kRuffleRenderers.front();
}

std::string LoaderScript() {
  std::string script = kLoaderTemplate;
  script = ReplaceAll(script, "@CLSID@", JsStringLiteral(LowerAscii(kFlashClassId)));
  script = ReplaceAll(script, "@TYPES@", JsStringList(kFlashMimeTypes));
  script = ReplaceAll(script, "@EXT@", JsStringLiteral(kFlashExtension));
  script = ReplaceAll(script, "@PARAMS@", JsStringList(kFlashMovieParams));
  script = ReplaceAll(script, "@AVAILABLE@", RuffleFolder().empty() ? "false" : "true");
  script = ReplaceAll(script, "@CONFIG@", JsStringLiteral(ReplaceAll(kRuffleConfig, "@RENDERER@", RuffleRenderer())));
  return script;
}

// Follows the /proc link to the running executable, so the result does not depend on the working
// directory or on how the program was started. Empty when the link cannot be read.
std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

void OnMovieFound(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::string page = ShellUrlFromEngineUri(JsStringProperty(value, "page"));
  std::string movie = ShellUrlFromEngineUri(JsStringProperty(value, "movie"));
  if (JsBoolProperty(value, "stopped")) {
    Trace::Emit("flash.stopped",
                {{"page", page}, {"movie", movie}, {"retry", JsBoolProperty(value, "retry") ? "true" : "false"}});
  } else if (!RuffleFolder().empty()) {
    Trace::Emit("flash.load", {{"page", page}, {"movie", movie}, {"renderer", std::string(RuffleRenderer())}});
  } else {
    Trace::Emit("compat.unsupported", {{"page", page},
                                       {"what", "Flash movie"},
                                       {"file", movie},
                                       {"reason", "the Flash emulator (Ruffle) is not installed"}});
  }
}

// WebKit does not take over the error passed to it, so it is freed here. Each request must be
// finished exactly once, and callers therefore return right after this call.
void FinishError(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Ruffle's files are asked for by title pages (and by Ruffle's own script); a page of the web
// names its own origin.
bool FromTitlePages(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return true;
  // Both headers are looked at, and one foreign scheme in either is enough to refuse. A header
  // that is absent or "null" decides nothing, so a request with neither is let through.
  for (const char* name : {"Origin", "Referer"}) {
    const char* value = soup_message_headers_get_one(headers, name);
    if (!value || std::string_view(value) == "null") continue;
    std::string scheme = AddressScheme(value);
    if (scheme != kTitleScheme && scheme != kFlashScheme) return false;
  }
  return true;
}

// The content type of a file Ruffle is made of; "" for every other name.
const char* RuffleFileType(std::string_view name) {
  // The name must be longer than the ending: "ruffle.js" (9 characters against 3) matches, a bare
  // ".js" does not.
  auto endsWith = [name](std::string_view end) {
    return name.size() > end.size() && name.substr(name.size() - end.size()) == end;
  };
  if (endsWith(".js")) return "text/javascript";
  if (endsWith(".wasm")) return "application/wasm";
  return "";
}

// Answers one request: check who asks, reduce the address to a plain file name, open the file,
// then hand its stream to WebKit with a type and headers.
void HandleFlashRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!FromTitlePages(request)) {
    Trace::Emit("browser.refused", {{"url", uri ? uri : ""}, {"reason", "Flash emulator asked for by another origin"}});
    FinishError(request, G_IO_ERROR_PERMISSION_DENIED, "Not a page of the title");
    return;
  }
  // One file of Ruffle's folder, named plainly: no folder, no dot file, nothing else.
  const char* rawPath = webkit_uri_scheme_request_get_path(request);
  // Decoding comes before the checks below, so an escaped separator is seen as what it is:
  // "/a%2Fb.js" becomes "a/b.js" and is refused for its slash.
  std::string name = PercentDecode(rawPath ? rawPath : "");
  while (!name.empty() && name.front() == '/') name.erase(name.begin());
  const char* type = RuffleFileType(name);
  const std::string& folder = RuffleFolder();
  // The explicit length 3 makes the zero byte part of the search set. Without it a decoded %00
  // would go unnoticed and cut the path short at c_str(). An empty type means the ending is not
  // one that is served.
  if (folder.empty() || name.empty() || name.front() == '.' ||
      name.find_first_of(std::string("/\\\0", 3)) != std::string::npos || !*type) {
    FinishError(request, G_IO_ERROR_NOT_FOUND, "Not a file of the Flash emulator");
    return;
  }
  GFile* file = g_file_new_for_path((fs::path(folder) / name).c_str());
  GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
  GFileInfo* info =
      stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr) : nullptr;
  // Released before the result is tested, so the failure and success paths both leave nothing
  // behind.
  g_object_unref(file);
  if (!stream) {
    FinishError(request, G_IO_ERROR_NOT_FOUND, "Not a file of the Flash emulator");
    return;
  }
  // A size of -1 tells WebKit the length is unknown; a file that opens but cannot be queried is
  // still served.
  gint64 size = info ? g_file_info_get_size(info) : -1;
  if (info) g_object_unref(info);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // Title pages have an origin of their own: Ruffle's script and its modules are loaded across.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  // The headers given here replace the response's own: the type goes in again (WebAssembly's
  // streaming compiler reads it from them).
  soup_message_headers_append(headers, "Content-Type", type);
  // The response takes ownership of the headers, so they are not freed here, unlike the response
  // and the stream below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

// Worked out on the first call and kept for the whole run, so later changes to the environment or
// the disk are not noticed. A LUMO_RUFFLE_DIR that is set wins even when it is empty or wrong: the
// installed folder is not tried after it.
const std::string& RuffleFolder() {
  static const std::string folder = [] {
    std::string found;
    if (const char* dir = g_getenv("LUMO_RUFFLE_DIR"))
      found = dir;
    else
      found = InstalledDataFolder(ProgramFolder(), "lumo/ruffle", "ruffle");
    std::error_code ec;
    // Passing ec makes a missing or unreadable path count as "not there" instead of throwing.
    if (found.empty() || !fs::is_regular_file(fs::path(found) / "ruffle.js", ec)) return std::string();
    return found;
  }();
  return folder;
}

void RegisterFlashScheme(WebKitWebContext* context) {
  static std::set<WebKitWebContext*> registered;
  if (!context || registered.count(context)) return;
  registered.insert(context);
  webkit_web_context_register_uri_scheme(context, kFlashScheme, HandleFlashRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Local: pages of the web can neither load it nor link to it; title pages (local too) can.
  webkit_security_manager_register_uri_scheme_as_local(security, kFlashScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFlashScheme);
  // Goes together with the Access-Control-Allow-Origin header sent by HandleFlashRequest: the
  // engine has to permit cross-origin requests to the scheme before that header can matter.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFlashScheme);
}

void AddFlashLoader(WebKitUserContentManager* content, PageScripts& scripts) {
  static const std::string script = LoaderScript();
  scripts.AddLegacyToShellWorld(script);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kMovieHandler, kScriptWorld);
  g_signal_connect(content, "script-message-received::lumoFlash", G_CALLBACK(OnMovieFound), nullptr);
}

void SetEngineLanguages(WebKitWebContext* context) {
  static std::set<WebKitWebContext*> done;
  if (!context || done.count(context)) return;
  done.insert(context);
  std::vector<std::string> locales;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) locales.emplace_back(*name);
  std::vector<std::string> tags = EngineLanguageTags(locales);
  // The list only borrows the characters of the strings in tags, which must stay alive and
  // unchanged until the call below returns. The closing null marks its end.
  std::vector<const gchar*> list;
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

}  // namespace lumo

/*
 * Answers page requests on a custom URI scheme, judges page elements reported by script messages,
 * and fills in the script templates for the page's and the shell's worlds. HandleDialogRequest
 * picks the work by the request's path, and the answers go out through Finish. A modal request
 * stays unanswered while its dialog runs from the loop; meanwhile the dialog's own page calls the
 * same scheme for its arguments and to leave its return value, and DialogOf pairs it with the
 * running dialog by its web view. The script messages take a separate way, from the handler
 * AddIeCompat registers to OnScanMessage.
 */
#include "ie_compat.h"

#include <webkit2/webkit2.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "check/unsupported_content.h"
#include "compat_scripts.h"
#include "content/page_markup.h"
#include "content/title_address.h"
#include "content/title_files.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "framework/window.h"
#include "gtk_window_host.h"
#include "js_values.h"
#include "script_world.h"
#include "webkit_browser.h"
#include "windows/modal_dialog.h"

namespace lumo {

namespace {

// The signal detail in AddIeCompat spells this name out again, so the two must change together or
// the messages no longer arrive.
constexpr const char kScanHandler[] = "lumoCompat";
// A dialog request is a few fields; its arguments are the page's data as JSON.
constexpr gsize kMaxBody = 4 * 1024 * 1024;

// A property the message lacks reads as an empty string, and nothing is traced unless
// JudgePageElement returns a finding.
void OnScanMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The values fill PageElement by position, so their order has to follow that of its fields.
  check::PageElement element{JsStringProperty(value, "tag"),      JsStringProperty(value, "language"),
                             JsStringProperty(value, "type"),     JsStringProperty(value, "classId"),
                             JsStringProperty(value, "codeType"), JsStringProperty(value, "code"),
                             JsStringProperty(value, "source")};
  if (auto found = check::JudgePageElement(element))
    check::TraceUnsupported(ShellUrlFromEngineUri(JsStringProperty(value, "page")), *found);
}

// The form fields of a request's body.
std::string RequestBody(WebKitURISchemeRequest* request) {
  // The getter hands over a reference, or null for a request without a body, hence the early
  // return and the unref at the end.
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::string out;
  if (!body) return out;
  char buffer[16384];
  for (;;) {
    gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
    // A read error (-1) ends the loop like the end of the stream, and is tested before the cast to
    // an unsigned size. A block that would pass the limit is dropped whole: with full reads of
    // 16384 bytes, 256 blocks make exactly 4194304 and are kept, and the 257th ends the reading.
    // What was gathered so far is returned.
    if (n <= 0 || out.size() + static_cast<gsize>(n) > kMaxBody) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  g_object_unref(body);
  return out;
}

// Whether the page that made the request is the title's (its origin is the title scheme).
bool FromTitlePage(WebKitURISchemeRequest* request) {
  // The engine writes the Origin header; a page's script cannot set it. A request without one
  // counts as not the title's.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin && AddressScheme(origin) == kTitleScheme;
}

void Finish(WebKitURISchemeRequest* request, const std::string& text, int status = 200) {
  // The bytes are copied, so the caller's text may be a temporary.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_content_type(response, "application/json; charset=utf-8");
  // Any status but 200 gets the phrase of a 404, so another code would need its own phrase here.
  webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Not Found");
  // Title pages have an origin of their own: the request comes across.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  // The same few addresses are asked again and again with different answers, so none may come from
  // a cache.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes over the headers, which is why they are not freed below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The running dialog whose window shows the view that made the request.
CModalDialog* DialogOf(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view) return nullptr;
  for (CModalDialog* d : CModalDialog::Running()) {
    // A dialog whose browser is of another kind, or not there, gives null here and is passed over.
    auto* browser = dynamic_cast<WebKitBrowser*>(d->Browser());
    if (browser && browser->View() == view) return d;
  }
  return nullptr;
}

// The window whose view made the request (a modeless dialog's owner), or 0.
HWND RequestingWindow(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // Only the view's direct parent is compared with the hosts' layout widgets, so putting a
  // container between the two would make this return 0.
  GtkWidget* layout = view ? gtk_widget_get_parent(GTK_WIDGET(view)) : nullptr;
  if (!layout) return 0;
  for (GtkWindowHost* host : GtkWindowHost::Live())
    if (host->LayoutWidget() == layout) return host->Owner().GetSafeHwnd();
  return 0;
}

void OpenDialog(WebKitURISchemeRequest* request, bool modal) {
  ModalDialogRequest asked = ParseModalDialogRequest(RequestBody(request));
  // Set after the parsing, so that the path and the Origin header decide these two, whatever the
  // form fields say.
  asked.modal = modal;
  asked.fromTitlePage = FromTitlePage(request);
  asked.url = ShellUrlFromEngineUri(asked.url);
  asked.opener = ShellUrlFromEngineUri(asked.opener);
  if (asked.url.empty() || !HasPlatform()) {
    Trace::Emit("compat.dialog", {{"op", "refused"}, {"url", asked.url}, {"reason", "no address"}});
    Finish(request, "", 404);
    return;
  }
  if (!modal) {
    // Answered at once: the opener's script goes on while the dialog is shown beside it.
    Finish(request, "null");
    // The request is already answered and no reference to it is held, so the opener's handle is
    // worked out now, in the capture, and not when the task runs. Only the handle is carried
    // along; it is turned into a window once the task starts.
    Platform().Loop().Post(
        [asked, opener = RequestingWindow(request)] { CModalDialog::OpenModeless(asked, CWnd::FromHandle(opener)); });
    return;
  }
  // Run from the loop, not inside the engine's call: the dialog's window runs a nested loop.
  g_object_ref(request);
  // The reference taken above keeps the request alive until this task has answered it. The fields
  // are captured by copy, as OpenDialog returns long before the dialog ends.
  Platform().Loop().Post([request, asked] {
    CModalDialog dialog(asked);
    std::string value = dialog.Run();
    // An empty text is not valid JSON, so a dialog that left no value answers "null".
    Finish(request, value.empty() ? "null" : value);
    g_object_unref(request);
  });
}

void HandleDialogRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* rawPath = webkit_uri_scheme_request_get_path(request);
  // Leading slashes are dropped, so "/modal" and "modal" are the same request. A null path becomes
  // empty and ends in the 404 at the bottom.
  std::string path = rawPath ? rawPath : "";
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  if (path == "modal" || path == "modeless") return OpenDialog(request, path == "modal");
  if (path == "arguments") {
    CModalDialog* dialog = DialogOf(request);
    return dialog ? Finish(request, dialog->Arguments()) : Finish(request, "", 404);
  }
  if (path == "return") {
    // The view is looked up before the body is read: a page that is not in a running dialog gets a
    // 404 and changes nothing.
    CModalDialog* dialog = DialogOf(request);
    if (!dialog) return Finish(request, "", 404);
    dialog->SetReturnValue(FormField(RequestBody(request), "value"));
    return Finish(request, "");
  }
  if (path == "unsupported") {
    // execScript(code, language) in a language other than JavaScript.
    std::string body = RequestBody(request);
    // The language is put into a made-up script element, so that the rules for script elements
    // found in a page also decide here.
    check::PageElement script;
    script.tag = "script";
    script.language = FormField(body, "what");
    if (auto found = check::JudgePageElement(script)) {
      // Tells the call apart from a script element in the trace.
      found->detail = "execScript";
      check::TraceUnsupported(ShellUrlFromEngineUri(FormField(body, "page")), *found);
    }
    // The answer is the same with or without a finding; the result goes to the trace only.
    return Finish(request, "");
  }
  Finish(request, "", 404);
}

}  // namespace

void RegisterDialogScheme(WebKitWebContext* context) {
  // The engine accepts a scheme only once per context, and this function may be called for each
  // view that shares one.
  static std::set<WebKitWebContext*> registered;
  if (!context || registered.count(context)) return;
  registered.insert(context);
  webkit_web_context_register_uri_scheme(context, kDialogScheme, HandleDialogRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // As a secure scheme its requests are not blocked as mixed content; as a CORS-enabled one it can
  // be reached from another origin, with the Access-Control-Allow-Origin header from Finish
  // granting access.
  webkit_security_manager_register_uri_scheme_as_secure(security, kDialogScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kDialogScheme);
}

namespace {

// The markup hint's tokens and the filter's call, by the core's names for them, so that the
// scripts read what the title scheme tells.
std::string WithMarkupNames(std::string_view script) {
  std::string out = ReplaceAll(script, "@STATIC_MARKUP@", kStaticMarkup);
  out = ReplaceAll(out, "@SCRIPTED_FILTER_MARKUP@", kScriptedFilterMarkup);
  out = ReplaceAll(out, "@STYLE_LINK_MARKUP@", kStyleLinkMarkup);
  // Taken by position: the filter's word has to stay first in kLegacyMarkupWords.
  out = ReplaceAll(out, "@FILTER_WORD@", kLegacyMarkupWords[0]);
  return ReplaceAll(out, "@FILTER_SCRIPT_CALL@", kFilterScriptCall);
}

}  // namespace

void AddMarkupHint(PageScripts& scripts) {
  // The texts are built at the first call and shared by all later views. The two variants differ
  // only in the flag that tells the script which world it runs in.
  static const std::string script = WithMarkupNames(compat_scripts::kMarkupHint);
  static const std::string shell = ReplaceAll(script, "@SHELL_WORLD@", "true");
  static const std::string page = ReplaceAll(script, "@SHELL_WORLD@", "false");
  scripts.AddToShellWorld(shell);
  scripts.AddToPage(page);
}

void AddLegacyWatch(PageScripts& scripts) {
  static const std::string script = [] {
    return WithMarkupNames(ReplaceAll(compat_scripts::kLegacyWatch, "@MARKUP_TAGS@", JsStringList(kLegacyMarkupTags)));
  }();
  scripts.AddLegacyToShellWorld(script);
}

// Call it once per content manager: a second call would connect OnScanMessage again, and each
// finding would be traced twice.
void AddIeCompat(WebKitUserContentManager* content, PageScripts& scripts) {
  // The traps of the shims' names: [[window, ['external', ...]], [document, [...]], ...].
  static const std::string shims = [] {
    std::string traps;
    // The inner loop moves i on, at least by one, so the outer one has no step of its own. Only
    // neighbours are grouped: window/a, window/b, document/c gives one entry for window with two
    // names and one for document. A target's names must therefore stand together in kIeShimNames,
    // or it gets several entries.
    for (size_t i = 0; i < std::size(kIeShimNames);) {
      const std::string_view target = kIeShimNames[i].target;
      std::vector<std::string_view> names;
      for (; i < std::size(kIeShimNames) && kIeShimNames[i].target == target; ++i)
        names.push_back(kIeShimNames[i].name);
      // The target is written bare, as a script expression for the object itself, while the names
      // become a list of strings.
      traps += (traps.empty() ? "[" : ", [") + std::string(target) + ", " + JsStringList(names) + "]";
    }
    // The markup names are filled in last, over the inserted shims as well as the triggers around
    // them.
    return WithMarkupNames(ReplaceAll(ReplaceAll(compat_scripts::kIeTriggers, "@IE_TRAPS@", "[" + traps + "]"),
                                      "@IE_SHIMS@", PageScripts::AsText(compat_scripts::kIeShims, "lumo-ie-shims.js")));
  }();
  // The shims go into the page's own world: page scripts are to see them.
  scripts.AddLegacyToPage(shims);
  scripts.AddLegacyToShellWorld(compat_scripts::kUnsupportedScan);
  // Registered for the shell's world, where the scan runs, so the page's own scripts do not see
  // the handler.
  webkit_user_content_manager_register_script_message_handler_in_world(content, kScanHandler, kScriptWorld);
  g_signal_connect(content, "script-message-received::lumoCompat", G_CALLBACK(OnScanMessage), nullptr);
}

}  // namespace lumo

#include "plugins/plugin_event_window.h"

#include "controls/web_browser.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "plugins/plugin_event_target.h"
#include "plugins/token_list_scanner.h"

namespace lumo {

// The C handle plug-ins hold, followed by the window it posts to.
struct CPluginEventWindow::Handle {
  lumo_event_window window;
  HWND hwnd;
};

namespace {

int PostFromPlugin(lumo_event_window* window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (window == nullptr) return 0;
  // Only the two requests reach the window; anything else a plug-in posts is refused.
  if (message != WM_PLUGIN_NAVIGATE && message != WM_PLUGIN_WRITE) return 0;
  HWND hwnd = reinterpret_cast<CPluginEventWindow::Handle*>(window)->hwnd;
  return CWnd::PostMessage(hwnd, message, wparam, lparam) ? 1 : 0;
}

}  // namespace

CPluginEventWindow::CPluginEventWindow(std::function<std::string()> basePath)
    : basePath_(std::move(basePath)), handle_(std::make_unique<Handle>()) {
  handle_->window.post = &PostFromPlugin;
  handle_->hwnd = GetSafeHwnd();
}

CPluginEventWindow::~CPluginEventWindow() = default;

void CPluginEventWindow::SetEventTarget(std::function<IPluginEventTarget*()> target) { target_ = std::move(target); }

lumo_event_window* CPluginEventWindow::PluginHandle() { return &handle_->window; }

LRESULT CPluginEventWindow::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PLUGIN_NAVIGATE) {
    OnNavigateRequest(reinterpret_cast<const lumo_navigate_request*>(wParam),
                      reinterpret_cast<const lumo_url_record*>(lParam));
    return 0;
  }
  if (message == WM_PLUGIN_WRITE) {
    OnWriteRequest(reinterpret_cast<const char*>(wParam));
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

std::string CPluginEventWindow::BuildNavigatePath(const std::string& basePath, const std::string& url,
                                                  bool highlight) {
  // The base path is the working directory followed by "\Component": removing "Component\"
  // makes the URL relative to the working directory.
  std::string path = ReplaceAll(basePath + "\\" + url, "Component\\", "");
  path = ReplaceAll(path, "/", "\\");
  if (!highlight) return path;
  path = ReplaceAll(path, "$", "#");
  size_t first = path.find('#');
  size_t last = path.rfind('#');
  if (first != std::string::npos && last > first + 1)
    path = "NEWWIN:" + path.substr(first + 1, last - first - 1) + "." + path;
  return path;
}

void CPluginEventWindow::OnNavigateRequest(const lumo_navigate_request* request, const lumo_url_record* url) {
  // A request without records or without a page names nothing to open.
  if (request == nullptr || request->kind <= 0 || url == nullptr || url->url == nullptr) {
    Trace::Emit("plugin.request", {{"message", "navigate"}, {"kind", request ? request->kind : 0}, {"ignored", true}});
    return;
  }
  const bool highlight = request->kind == LUMO_NAVIGATE_HIGHLIGHT;
  const std::string urlText = url->url;
  const std::string path = BuildNavigatePath(basePath_ ? basePath_() : std::string(), urlText, highlight);
  IPluginEventTarget* target = target_ ? target_() : nullptr;
  std::vector<std::string> terms;
  if (highlight) {
    CTokenListScanner scanner;
    scanner.Scan(request->text ? request->text : "");
    terms = scanner.plusTerms;
  }
  Trace::Emit("plugin.request", {{"message", "navigate"},
                                 {"kind", request->kind},
                                 {"url", urlText},
                                 {"path", path},
                                 {"terms", terms},
                                 {"ignored", target == nullptr}});
  if (target == nullptr) return;
  if (highlight) target->SetHighlightTerms(terms);
  if (CWebBrowser2* browser = target->TargetBrowser()) browser->Navigate(path);
}

void CPluginEventWindow::OnWriteRequest(const char* text) {
  IPluginEventTarget* target = target_ ? target_() : nullptr;
  CWebBrowser2* browser = target ? target->TargetBrowser() : nullptr;
  bool written = false;
  if (browser != nullptr && text != nullptr && browser->HasDocument()) written = browser->Write(text);
  Trace::Emit("plugin.request", {{"message", "write"}, {"text", text ? text : ""}, {"written", written}});
}

}  // namespace lumo

#include "plugins/plugin_event_window.h"

#include "controls/web_browser.h"
#include "framework/dialog.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "plugins/plugin_event_target.h"
#include "plugins/token_list_scanner.h"

namespace lumo {

// The C handle plug-ins hold, followed by the window it posts to.
struct CPluginEventWindow::Handle {
  lumo_event_window window;
  CPluginEventWindow* owner;
};

namespace {

int PostFromPlugin(lumo_event_window* window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (window == nullptr) return 0;
  return reinterpret_cast<CPluginEventWindow::Handle*>(window)->owner->Post(message, wparam, lparam) ? 1 : 0;
}

bool IsRequest(unsigned message) { return message == WM_PLUGIN_NAVIGATE || message == WM_PLUGIN_WRITE; }

}  // namespace

CPluginEventWindow::CPluginEventWindow(std::function<std::string()> basePath)
    : basePath_(std::move(basePath)), handle_(std::make_unique<Handle>()) {
  handle_->window.post = &PostFromPlugin;
  handle_->owner = this;
}

CPluginEventWindow::~CPluginEventWindow() = default;

void CPluginEventWindow::SetEventTarget(std::function<IPluginEventTarget*()> target) { target_ = std::move(target); }

lumo_event_window* CPluginEventWindow::PluginHandle() { return &handle_->window; }

bool CPluginEventWindow::Post(unsigned message, uintptr_t wParam, intptr_t lParam) {
  // Only the two requests reach the window; anything else a plug-in posts is refused.
  if (!IsRequest(message)) return false;
  Request request;
  request.message = message;
  if (message == WM_PLUGIN_NAVIGATE) {
    request.request = reinterpret_cast<const lumo_navigate_request*>(wParam);
    request.url = reinterpret_cast<const lumo_url_record*>(lParam);
  } else {
    request.text = reinterpret_cast<const char*>(wParam);
  }
  return Enqueue(std::move(request));
}

bool CPluginEventWindow::Post(HWND eventWindow, unsigned message, uintptr_t wParam, intptr_t lParam) {
  auto* window = dynamic_cast<CPluginEventWindow*>(CWnd::FromHandle(eventWindow));
  return window != nullptr && window->Post(message, wParam, lParam);
}

bool CPluginEventWindow::PostNavigateForPage(const std::string& url, bool fromTitlePage) {
  Request request;
  request.message = WM_PLUGIN_NAVIGATE;
  request.forPage = true;
  request.pageUrl = url;
  request.fromTitlePage = fromTitlePage;
  return Enqueue(std::move(request));
}

bool CPluginEventWindow::PostNavigateForPage(HWND eventWindow, const std::string& url, bool fromTitlePage) {
  auto* window = dynamic_cast<CPluginEventWindow*>(CWnd::FromHandle(eventWindow));
  return window != nullptr && window->PostNavigateForPage(url, fromTitlePage);
}

bool CPluginEventWindow::PostWrite(std::string text) {
  Request request;
  request.message = WM_PLUGIN_WRITE;
  request.ownText = std::move(text);
  return Enqueue(std::move(request));
}

bool CPluginEventWindow::Enqueue(Request request) {
  if (!HasPlatform()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.message == WM_PLUGIN_WRITE && !queue_.empty() && queue_.back().message == WM_PLUGIN_WRITE) {
      // A write replaces the document, so a write that has not started yet is pointless once
      // a newer one follows it: the newer takes its place and its text is never read.
      request.replaced = queue_.back().replaced + 1;
      queue_.back() = std::move(request);
      ++stats_.coalesced;
    } else if (queue_.size() >= limit_) {
      ++stats_.refused;
      const bool first = !refusing_;
      refusing_ = true;
      if (first)
        Trace::Emit("plugin.request", {{"message", request.message == WM_PLUGIN_WRITE ? "write" : "navigate"},
                                       {"refused", "queue full"},
                                       {"pending", queue_.size()}});
      return false;
    } else {
      queue_.push_back(std::move(request));
      stats_.pending = queue_.size();
      if (stats_.pending > stats_.peak) stats_.peak = stats_.pending;
    }
    refusing_ = false;
  }
  ScheduleDrain();
  return true;
}

void CPluginEventWindow::ScheduleDrain() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drainPosted_) return;
    drainPosted_ = true;
  }
  // The task finds the window by its handle: a task still queued when the window is gone
  // does nothing.
  Platform().Loop().Post([hwnd = GetSafeHwnd()] {
    auto* window = dynamic_cast<CPluginEventWindow*>(CWnd::FromHandle(hwnd));
    if (window == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(window->mutex_);
      window->drainPosted_ = false;
    }
    window->Drain();
  });
}

void CPluginEventWindow::Drain() {
  // A request is running at this level and its wait for the engine has let the loop run: the
  // next request waits until the running one has ended, whose drain then goes on. A deeper
  // modal run is a window the running request opened; requests go on there.
  const int depth = CDialog::ModalDepth();
  if (runningDepth_ >= 0 && depth <= runningDepth_) return;
  Request request;
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return;
    request = std::move(queue_.front());
    queue_.pop_front();
    stats_.pending = queue_.size();
    more = !queue_.empty();
  }
  // One request per task, so that input and the engine are served between requests. A task is
  // posted before the request runs, so that a window it opens finds the rest of the queue.
  if (more) ScheduleDrain();
  struct RunningScope {
    int& running;
    int saved;
    RunningScope(int& r, int depth) : running(r), saved(r) { running = depth; }
    ~RunningScope() { running = saved; }
  };
  {
    RunningScope scope(runningDepth_, depth);
    Run(request);
  }
  bool left = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left = !queue_.empty();
  }
  if (left) ScheduleDrain();
}

void CPluginEventWindow::Run(const Request& request) {
  if (request.message == WM_PLUGIN_WRITE) {
    Write(request.ownText ? request.ownText->c_str() : request.text, request.replaced);
    return;
  }
  if (request.forPage) {
    Navigate(LUMO_NAVIGATE_PLAIN, nullptr, request.pageUrl.c_str(), request.fromTitlePage);
    return;
  }
  OnNavigateRequest(request.request, request.url);
}

CPluginEventWindow::QueueStats CPluginEventWindow::Stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

size_t CPluginEventWindow::QueueLimit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limit_;
}

void CPluginEventWindow::SetQueueLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = limit == 0 ? 1 : limit;
}

LRESULT CPluginEventWindow::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (IsRequest(message)) {
    // A request that came through the UI loop (CWnd::PostMessage) joins the queue behind the
    // waiting ones and runs now unless a request is running.
    Post(message, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
    Drain();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

std::string CPluginEventWindow::BuildNavigatePath(const std::string& basePath, const std::string& url, bool highlight) {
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
  // Plug-ins ask with the title's rights.
  Navigate(request->kind, request->text, url->url, true);
}

void CPluginEventWindow::Navigate(std::int32_t kind, const char* text, const char* url, bool fromTitlePage) {
  const bool highlight = kind == LUMO_NAVIGATE_HIGHLIGHT;
  const std::string urlText = url;
  const std::string path = BuildNavigatePath(basePath_ ? basePath_() : std::string(), urlText, highlight);
  IPluginEventTarget* target = target_ ? target_() : nullptr;
  std::vector<std::string> terms;
  if (highlight) {
    CTokenListScanner scanner;
    scanner.Scan(text ? text : "");
    terms = scanner.plusTerms;
  }
  Trace::Emit("plugin.request", {{"message", "navigate"},
                                 {"kind", kind},
                                 {"url", urlText},
                                 {"path", path},
                                 {"terms", terms},
                                 {"title_page", fromTitlePage},
                                 {"ignored", target == nullptr}});
  if (target == nullptr) return;
  if (highlight) target->SetHighlightTerms(terms);
  if (CWebBrowser2* browser = target->TargetBrowser()) browser->Navigate(path, fromTitlePage);
}

void CPluginEventWindow::OnWriteRequest(const char* text) { Write(text, 0); }

void CPluginEventWindow::Write(const char* text, size_t replaced) {
  IPluginEventTarget* target = target_ ? target_() : nullptr;
  CWebBrowser2* browser = target ? target->TargetBrowser() : nullptr;
  bool written = false;
  if (browser != nullptr && text != nullptr && browser->HasDocument()) written = browser->Write(text);
  if (replaced == 0)
    Trace::Emit("plugin.request", {{"message", "write"}, {"text", text ? text : ""}, {"written", written}});
  else
    Trace::Emit("plugin.request",
                {{"message", "write"}, {"text", text ? text : ""}, {"written", written}, {"replaced", replaced}});
}

}  // namespace lumo

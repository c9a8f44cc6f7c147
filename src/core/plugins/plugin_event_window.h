// CPluginEventWindow: the hidden window of the plug-in host. Plug-ins (through the
// lumo_event_window handed to them) post two requests to it:
//   WM_PLUGIN_NAVIGATE (LUMO_WM_NAVIGATE)  wParam: const lumo_navigate_request*, lParam: const lumo_url_record*
//   WM_PLUGIN_WRITE    (LUMO_WM_WRITE)     wParam: const char* text
// The records are the C structures of include/lumo/plugin.h; plug-ins keep them alive until
// the request has been handled. The host's own requests (the dispatcher's) are typed and own
// what they carry: PostWrite and PostNavigateForPage.
//
// Requests wait in one queue that the window owns, and run on the UI thread one at a time in
// posting order. A request that waits for the engine (a document write, a title read) lets the
// UI loop run meanwhile; a drain that this nested loop starts returns at once, so the next
// request never starts inside the current one. Only a window that a request opens (a modal run,
// as a NEWWIN: page is) lets the queue go on inside it: the reader works there. The queue is
// bounded: a write waiting directly before a newer write is dropped (the newer one replaces the
// document anyway), and past QueueLimit() pending requests a post is refused and the poster told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/window.h"
#include "lumo/plugin.h"

namespace lumo {

class IPluginEventTarget;

inline constexpr unsigned WM_PLUGIN_NAVIGATE = LUMO_WM_NAVIGATE;
inline constexpr unsigned WM_PLUGIN_WRITE = LUMO_WM_WRITE;
static_assert(WM_PLUGIN_NAVIGATE == WM_USER && WM_PLUGIN_WRITE == WM_USER + 1);

class CPluginEventWindow : public CWnd {
 public:
  // How many requests may wait by default.
  static constexpr size_t kDefaultQueueLimit = 1024;

  // `basePath` answers the host's base path (the working directory followed by "\Component").
  explicit CPluginEventWindow(std::function<std::string()> basePath);
  ~CPluginEventWindow() override;

  // Who receives the requests: the launcher's main window. Null (or no function) drops them.
  void SetEventTarget(std::function<IPluginEventTarget*()> target);

  // The handle given to plug-ins; its post function queues onto this window from any thread.
  lumo_event_window* PluginHandle();

  // Queues a request. Any thread. Answers false when it is refused: an unknown message, no UI
  // loop, or a full queue. Requests posted through CWnd::PostMessage join the queue when the
  // loop hands them to WindowProc.
  bool Post(unsigned message, uintptr_t wParam, intptr_t lParam);
  // The same through the window's handle (what CPluginManager::EventWindow() answers), for the
  // host's own requests: unlike CWnd::PostMessage, which hands a request to the window only
  // when the UI loop delivers it, the request takes its place in the queue at once. False when
  // no event window has that handle. UI thread.
  static bool Post(HWND eventWindow, unsigned message, uintptr_t wParam, intptr_t lParam);
  // A navigate request that the host makes on behalf of a page (the dispatcher's MTDW: link):
  // `url` is what a URL record would carry, the kind is 1, and the browser is navigated with
  // the rights of that page. The text is copied, so the caller keeps no record. Any thread.
  bool PostNavigateForPage(const std::string& url, bool fromTitlePage);
  // The same through the window's handle (what CPluginManager::EventWindow() answers); false
  // when no event window has that handle. UI thread.
  static bool PostNavigateForPage(HWND eventWindow, const std::string& url, bool fromTitlePage);
  // A write request of the host's own (a ProcessUrl answer): the request keeps `text` until it
  // has run or a newer write replaced it, so the caller keeps nothing alive. Any thread.
  bool PostWrite(std::string text);

  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

  // Handle one request at once (the queue's handlers). Plug-in requests have title rights.
  void OnNavigateRequest(const lumo_navigate_request* request, const lumo_url_record* url);
  void OnWriteRequest(const char* text);

  // The address a navigate request opens: base path, "\", URL text; every "Component\"
  // removed; "/" turned into "\". With kind 2 every "$" becomes "#", and a "#name#" part turns
  // the address into "NEWWIN:name." followed by it.
  static std::string BuildNavigatePath(const std::string& basePath, const std::string& url, bool highlight);

  // What the queue has seen, for the trace and for tests.
  struct QueueStats {
    size_t pending = 0;    // requests waiting now
    size_t peak = 0;       // most requests ever waiting at once
    size_t coalesced = 0;  // writes dropped because a newer write followed them
    size_t refused = 0;    // posts refused because the queue was full
  };
  QueueStats Stats() const;
  size_t QueueLimit() const;
  void SetQueueLimit(size_t limit);

  // The lumo_event_window handed out, followed by the window it posts to.
  struct Handle;

 private:
  struct Request {
    unsigned message = 0;
    const lumo_navigate_request* request = nullptr;  // navigate: the sender's records
    const lumo_url_record* url = nullptr;
    const char* text = nullptr;          // write: the plug-in's text
    std::optional<std::string> ownText;  // write: the host's text, kept here
    bool forPage = false;                // navigate on behalf of a page:
    std::string pageUrl;                 //   its URL, copied
    bool fromTitlePage = true;           //   and its rights
    size_t replaced = 0;                 // write: earlier writes it replaced
  };

  bool Enqueue(Request request);
  void ScheduleDrain();
  // Runs the oldest request unless one is already running at this modal level.
  void Drain();
  void Run(const Request& request);
  void Navigate(std::int32_t kind, const char* text, const char* url, bool fromTitlePage);
  // `replaced`: how many earlier writes this one took the place of (traced).
  void Write(const char* text, size_t replaced);

  std::function<std::string()> basePath_;
  std::function<IPluginEventTarget*()> target_;
  std::unique_ptr<Handle> handle_;

  mutable std::mutex mutex_;  // guards the queue, its limit, its statistics and drainPosted_
  std::deque<Request> queue_;
  size_t limit_ = kDefaultQueueLimit;
  QueueStats stats_;
  bool drainPosted_ = false;  // a drain task is in the UI loop and has not started yet
  bool refusing_ = false;     // the last post was refused (traced once per run of refusals)

  // UI thread only: the modal depth at which the running request started, -1 when none runs.
  int runningDepth_ = -1;
};

}  // namespace lumo

// CPluginEventWindow: the hidden window of the plug-in host. Plug-ins (through the
// lumo_event_window handed to them) and the main window's dispatcher (CWnd::PostMessage to
// EventWindow()) post two requests to it, handled on the UI thread in posting order:
//   WM_USER     (LUMO_WM_NAVIGATE)  wParam: const lumo_navigate_request*, lParam: const lumo_url_record*
//   WM_USER + 1 (LUMO_WM_WRITE)     wParam: const char* text
// The records are the C structures of include/lumo/plugin.h; senders keep them alive until
// the request has been handled.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/window.h"
#include "lumo/plugin.h"

namespace lumo {

class IPluginEventTarget;

inline constexpr unsigned WM_PLUGIN_NAVIGATE = WM_USER;
inline constexpr unsigned WM_PLUGIN_WRITE = WM_USER + 1;

class CPluginEventWindow : public CWnd {
 public:
  // `basePath` answers the host's base path (the working directory followed by "\Component").
  explicit CPluginEventWindow(std::function<std::string()> basePath);
  ~CPluginEventWindow() override;

  // Who receives the requests: the launcher's main window. Null (or no function) drops them.
  void SetEventTarget(std::function<IPluginEventTarget*()> target);

  // The handle given to plug-ins; its post function queues onto this window from any thread.
  lumo_event_window* PluginHandle();

  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

  void OnNavigateRequest(const lumo_navigate_request* request, const lumo_url_record* url);
  void OnWriteRequest(const char* text);

  // The address a navigate request opens: base path, "\", URL text; every "Component\"
  // removed; "/" turned into "\". With kind 2 every "$" becomes "#", and a "#name#" part turns
  // the address into "NEWWIN:name." followed by it.
  static std::string BuildNavigatePath(const std::string& basePath, const std::string& url, bool highlight);

 // The lumo_event_window handed out, followed by the handle it posts to.
  struct Handle;

 private:
  std::function<std::string()> basePath_;
  std::function<IPluginEventTarget*()> target_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace lumo

/*
 * Holds the process's platform and main window as plain pointers it does not own, and sends
 * message boxes through them. Platform() dereferences without a check, so SetPlatform must come
 * first.
 */
#include "framework/platform.h"

#include "framework/trace.h"

namespace lumo {

namespace {
IPlatform* currentPlatform = nullptr;
CWnd* appMainWindow = nullptr;
}  // namespace

IPlatform& Platform() { return *currentPlatform; }
void SetPlatform(IPlatform* platform) { currentPlatform = platform; }
bool HasPlatform() { return currentPlatform != nullptr; }

void SetAppMainWindow(CWnd* window) { appMainWindow = window; }
CWnd* AppMainWindow() { return appMainWindow; }

int MessageBoxA(CWnd* owner, const std::string& text, const std::string& caption, unsigned type) {
  Trace::Emit("messagebox", {{"text", text}, {"caption", caption}});
  // Without a platform nobody can answer, so even a yes/no question returns IDOK.
  if (!HasPlatform()) return IDOK;
  return Platform().MessageBox(owner, text, caption, type);
}

int AfxMessageBox(const std::string& text, unsigned type) { return MessageBoxA(appMainWindow, text, "lumo", type); }

}  // namespace lumo

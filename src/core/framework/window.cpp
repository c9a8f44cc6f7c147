/*
 * Keeps a locked map from numeric handles to live windows; messages carry the number and find
 * their window only on delivery, posted ones from the platform's loop.
 */
#include "framework/window.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace lumo {

namespace {

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<HWND, CWnd*>& Registry() {
  // Never freed, so a window destroyed during process exit can still unregister.
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}

// The first window gets 0x10000, the next 0x10004; 0 stays "no window".
std::atomic<HWND> nextHandle{0x10000};

}  // namespace

CWnd::CWnd() : hwnd_(nextHandle.fetch_add(4)) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry()[hwnd_] = this;
}

CWnd::~CWnd() {
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(hwnd_);
  }
  // Released after unregistering, so messages raised by the teardown find no window.
  host_.reset();
}

LRESULT CWnd::WindowProc(unsigned, WPARAM, LPARAM) { return 0; }

bool CWnd::PreTranslateMessage(const Msg&) { return false; }

CWnd* CWnd::FromHandle(HWND hwnd) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(hwnd);
  return it == Registry().end() ? nullptr : it->second;
}

bool CWnd::PostMessage(HWND hwnd, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!HasPlatform()) return false;
  Platform().Loop().Post([hwnd, message, wParam, lParam] {
    if (CWnd* wnd = FromHandle(hwnd)) wnd->WindowProc(message, wParam, lParam);
  });
  return true;
}

LRESULT CWnd::SendMessage(HWND hwnd, unsigned message, WPARAM wParam, LPARAM lParam) {
  // The lock is already released here, so the handler may create or destroy windows without
  // deadlock.
  CWnd* wnd = FromHandle(hwnd);
  return wnd ? wnd->WindowProc(message, wParam, lParam) : 0;
}

void CWnd::CreateHost(const WindowSpec& spec) { host_ = Platform().CreateWindowHost(*this, spec); }

void CWnd::DestroyHost() { host_.reset(); }

}  // namespace lumo

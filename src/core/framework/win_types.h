// Small vocabulary shared by every window of the shell: window handles, message numbers,
// key codes, rectangles and dialog results. The values are the classic desktop ones so that
// plug-ins and titles that pass them around keep working.
#pragma once

#include <cstdint>
#include <string>

namespace lumo {

using HWND = std::uint64_t;  // 0 means "no window"
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Window messages.
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_COPYDATA = 0x004A;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
constexpr unsigned MM_MCINOTIFY = 0x03B9;
constexpr unsigned WM_USER = 0x0400;
// Sent by a popup to the main window: make the media control follow the music-on flag.
constexpr unsigned WM_MUSIC_FOLLOW_FLAG = 2005;

// Virtual key codes of the keys the shell looks at.
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_F5 = 0x74;

// Message box types and answers.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct Msg {
  HWND hwnd = 0;
  unsigned message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// A window rectangle in screen pixels (for a child, relative to its window).
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
  // Whether `inner` lies wholly inside this rectangle.
  bool Holds(const Rect& inner) const {
    return inner.x >= x && inner.y >= y && inner.x + inner.width <= x + width && inner.y + inner.height <= y + height;
  }
};

// Window sizes and positions read from links and start.ini (atoi, up to the int limits) are
// kept within this many pixels either way, far beyond any screen, so that the layouts' sums,
// differences and halves of a few of them cannot overflow.
inline constexpr int kMaxWindowExtent = 1 << 20;
inline constexpr int BoundedExtent(int v) {
  return v < -kMaxWindowExtent ? -kMaxWindowExtent : v > kMaxWindowExtent ? kMaxWindowExtent : v;
}

// Payload of WM_COPYDATA.
struct COPYDATASTRUCT {
  std::uintptr_t dwData = 0;
  std::uint32_t cbData = 0;
  const void* lpData = nullptr;
};

}  // namespace lumo

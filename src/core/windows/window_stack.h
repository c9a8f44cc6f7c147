// The title's windows, one inside the other. Every window runs modally inside the handler of the
// window that opened it (launcher, main window, popups, nested main windows, exit window), so
// they form one stack; this object keeps what the rules need of it: how deep the nesting is
// and the caps on it, the popups running, the first main window and whether an exit window is
// asking. UI thread only.
#pragma once

#include <vector>

namespace lumo {

class CMainBrowserDlg;
class CPopupBrowserDlg;

class CWindowStack {
 public:
  // Modal windows (of every kind) beyond this depth are not opened for a command link: a page
  // that keeps opening windows must not exhaust the stack.
  static constexpr int kMaxModalDepth = 24;
  // Most popups that may run one inside the other.
  static constexpr int kMaxPopupNesting = 16;

  // Modal windows running now, of every kind.
  int Depth() const;
  // Whether a command link may open one more modal window (kMaxModalDepth).
  bool MayOpenWindow() const { return Depth() < kMaxModalDepth; }

  // Popups running, one inside the other, and whether one more may open (kMaxPopupNesting).
  int PopupDepth() const { return static_cast<int>(popups_.size()); }
  bool MayOpenPopup() const { return PopupDepth() < kMaxPopupNesting; }
  // The innermost running popup, or null.
  CPopupBrowserDlg* InnermostPopup() const { return popups_.empty() ? nullptr : popups_.back(); }
  // A popup's run, from the start of its modal loop to its end.
  void PushPopup(CPopupBrowserDlg& popup) { popups_.push_back(&popup); }
  void PopPopup(CPopupBrowserDlg& popup);

  // Modeless windows (showModelessDialog) shown at once beside the stack: a page that keeps
  // opening them must not fill the screen with windows.
  static constexpr int kMaxModelessWindows = 16;
  int ModelessCount() const { return static_cast<int>(modeless_.size()); }
  bool MayOpenModeless() const { return ModelessCount() < kMaxModelessWindows; }
  void AddModeless(CPopupBrowserDlg& popup) { modeless_.push_back(&popup); }
  void RemoveModeless(CPopupBrowserDlg& popup);

  // The main window the launcher holds (with nested main windows, the first one), or null.
  CMainBrowserDlg* FirstMainWindow() const { return firstMainWindow_; }
  void SetFirstMainWindow(CMainBrowserDlg* window) { firstMainWindow_ = window; }

  // An exit window is asking now: a further request to leave meanwhile (a close request or a
  // plug-in's navigation reaching the main window behind it) is not asked a second time.
  bool exitWindowShown = false;

 private:
  std::vector<CPopupBrowserDlg*> popups_;
  std::vector<CPopupBrowserDlg*> modeless_;
  CMainBrowserDlg* firstMainWindow_ = nullptr;
};

// The process's window stack.
CWindowStack& Windows();

}  // namespace lumo

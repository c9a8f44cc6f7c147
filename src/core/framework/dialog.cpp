/*
 * Runs a window as a modal dialog: DoModal creates the host window, makes the dialog the active
 * one and spins a nested event loop until EndDialog sets the ended flag. Enter, Escape and
 * WM_CLOSE go through the virtual OnOK and OnCancel, which by default call EndDialog. Nested
 * dialogs form a chain through the shared active pointer, which each run restores when it
 * finishes.
 */
#include "framework/dialog.h"

#include "framework/trace.h"

namespace lumo {

namespace {
CDialog* activeDialog = nullptr;
int modalDepth = 0;
}  // namespace

CDialog::CDialog(std::string className, Size templateSize, CWnd* parent)
    : className_(std::move(className)), templateSize_(templateSize), parent_(parent) {}

CDialog::~CDialog() {
  if (running_) EndDialog(IDCANCEL);
}

int CDialog::DoModal() {
  WindowSpec spec;
  spec.className = className_;
  spec.size = templateSize_;
  // The run scope is not entered yet, so activeDialog is still the dialog below this one, not this
  // one.
  spec.owner = parent_ ? parent_ : activeDialog;
  spec.black = blackBackground;
  // Every dialog run here is modal, with a parent or without one: the windows below it, its
  // opener and all those further down, take no input until it ends.
  spec.modal = true;
  // Clears what an earlier run left, or the loop would end at once.
  ended_ = false;
  result_ = -1;
  CreateHost(spec);
  // Restores the nesting state however the run ends (an exception included).
  struct RunScope {
    CDialog& dialog;
    explicit RunScope(CDialog& d) : dialog(d) {
      dialog.previousActive_ = activeDialog;
      activeDialog = &dialog;
      dialog.running_ = true;
      ++modalDepth;
    }
    ~RunScope() {
      dialog.running_ = false;
      --modalDepth;
      activeDialog = dialog.previousActive_;
    }
  };
  {
    RunScope scope(*this);
    DoDataExchange();
    OnInitDialog();
    // OnInitDialog may already have called EndDialog; the window is then never shown. Its return
    // value is not used.
    if (!ended_ && Host()) {
      Host()->ShowAndRaise();
      Trace::Emit("window.open", {{"class", className_}, {"hwnd", GetSafeHwnd()}, {"rect", GetWindowRect()}});
      Platform().Loop().RunUntil([this] { return ended_; });
    }
  }
  // The scope has closed, so ActiveDialog no longer gives this dialog, but its window still exists
  // for OnDestroy.
  OnDestroy();
  Trace::Emit("window.close", {{"class", className_}, {"hwnd", GetSafeHwnd()}, {"result", result_}});
  DestroyHost();
  return result_;
}

void CDialog::EndDialog(int result) {
  // The first result stands; later calls change nothing.
  if (ended_) return;
  result_ = result;
  ended_ = true;
  if (HasPlatform()) Platform().Loop().Wakeup();
}

void CDialog::SetWindowPos(const Rect& rect) {
  if (Host()) Host()->SetWindowPos(rect);
}

Rect CDialog::GetWindowRect() const { return Host() ? Host()->GetWindowRect() : Rect{}; }

void CDialog::CenterWindow(CWnd* over) {
  Rect me = GetWindowRect();
  Rect area;
  if (over && over->Host()) {
    area = over->Host()->GetWindowRect();
  } else {
    Size screen = Platform().ScreenSize();
    area = {0, 0, screen.width, screen.height};
  }
  // An area at x 100, 800 wide, puts a 300 wide dialog at 100 + 250 = 350.
  me.x = area.x + (area.width - me.width) / 2;
  me.y = area.y + (area.height - me.height) / 2;
  SetWindowPos(me);
}

bool CDialog::PreTranslateMessage(const Msg& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    OnCancel();
    return true;
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
    OnOK();
    return true;
  }
  return false;
}

LRESULT CDialog::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // The message stops here, so an OnCancel override that doesn't call EndDialog keeps the dialog
    // open.
    OnCancel();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

CDialog* CDialog::ActiveDialog() { return activeDialog; }

int CDialog::ModalDepth() { return modalDepth; }

}  // namespace lumo

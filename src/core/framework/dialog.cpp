#include "framework/dialog.h"

#include <algorithm>
#include <vector>

#include "framework/trace.h"

namespace lumo {

namespace {
CDialog* activeDialog = nullptr;
int modalDepth = 0;

// The modeless windows shown now, in the order they were made.
std::vector<HWND>& ModelessWindows() {
  static auto* windows = new std::vector<HWND>;
  return *windows;
}

CDialog* DialogFromHandle(HWND hwnd) { return dynamic_cast<CDialog*>(CWnd::FromHandle(hwnd)); }
}  // namespace

CDialog::CDialog(std::string className, Size templateSize, CWnd* parent)
    : className_(std::move(className)), templateSize_(templateSize), parent_(parent) {}

CDialog::~CDialog() {
  if (modeless_) {
    whenEnded_ = nullptr;
    DestroyWindow();
  } else if (running_) {
    EndDialog(IDCANCEL);
  }
}

void CDialog::CreateWindowOf(CWnd* owner, bool modal) {
  WindowSpec spec;
  spec.className = className_;
  spec.size = templateSize_;
  spec.owner = owner ? owner : activeDialog;
  spec.black = blackBackground;
  spec.modal = modal;
  ended_ = false;
  result_ = -1;
  CreateHost(spec);
}

int CDialog::DoModal() {
  // Every dialog run here is modal, with a parent or without one: the windows below it, its
  // opener and all those further down, take no input until it ends.
  CreateWindowOf(parent_, true);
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
    if (!ended_ && Host()) {
      Host()->ShowAndRaise();
      Trace::Emit("window.open", {{"class", className_}, {"hwnd", GetSafeHwnd()}, {"rect", GetWindowRect()}});
      Platform().Loop().RunUntil([this] { return ended_; });
    }
  }
  EndWindow();
  return result_;
}

void CDialog::EndWindow() {
  EndOwnedWindows();
  OnDestroy();
  Trace::Emit("window.close", {{"class", className_}, {"hwnd", GetSafeHwnd()}, {"result", result_}});
  DestroyHost();
}

bool CDialog::Create(CWnd* owner, std::function<void()> ended) {
  if (modeless_ || running_) return false;
  // The windows below keep their input: neither a grab nor a nested run.
  CreateWindowOf(owner, false);
  if (!Host()) return false;
  modeless_ = true;
  running_ = true;
  reported_ = false;
  CWnd* ownerWindow = owner ? owner : activeDialog;
  owner_ = ownerWindow ? ownerWindow->GetSafeHwnd() : 0;
  whenEnded_ = std::move(ended);
  ModelessWindows().push_back(GetSafeHwnd());
  {
    HandlerScope scope(*this);
    DoDataExchange();
    OnInitDialog();
    if (!ended_) {
      Host()->ShowAndRaise();
      Trace::Emit("window.open",
                  {{"class", className_}, {"hwnd", GetSafeHwnd()}, {"rect", GetWindowRect()}, {"modeless", true}});
    }
  }
  return true;
}

void CDialog::DestroyWindow() {
  if (!modeless_) return;
  std::erase(ModelessWindows(), GetSafeHwnd());
  running_ = false;
  ended_ = true;
  EndWindow();
  modeless_ = false;
}

void CDialog::EndDialog(int result) {
  if (ended_) return;
  result_ = result;
  ended_ = true;
  if (modeless_) return PostEnded();
  if (HasPlatform()) Platform().Loop().Wakeup();
}

void CDialog::PostEnded() {
  if (handlers_ > 0 || !HasPlatform()) return;
  // From the loop: EndDialog is called from inside the window's own handlers (a close
  // request, a key), which must return before the window can go.
  Platform().Loop().Post([hwnd = GetSafeHwnd()] {
    if (CDialog* dialog = DialogFromHandle(hwnd)) dialog->ReportEnded();
  });
}

void CDialog::ReportEnded() {
  if (!modeless_ || handlers_ > 0 || reported_) return;
  reported_ = true;
  if (!whenEnded_) return DestroyWindow();
  // Taken out first: the call may destroy this dialog.
  auto ended = std::move(whenEnded_);
  whenEnded_ = nullptr;
  ended();
}

void CDialog::EndOwnedWindows() {
  const HWND me = GetSafeHwnd();
  const std::vector<HWND> windows = ModelessWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    CDialog* dialog = DialogFromHandle(*it);
    if (!dialog || dialog->owner_ != me) continue;
    dialog->EndDialog(IDCANCEL);
    // Now, not from the loop: the owner's window is going, and the owned one goes first.
    dialog->ReportEnded();
  }
}

CDialog::HandlerScope::HandlerScope(CDialog& dialog) : hwnd_(dialog.GetSafeHwnd()) { ++dialog.handlers_; }

CDialog::HandlerScope::~HandlerScope() {
  // The handler may have destroyed its dialog.
  CDialog* dialog = DialogFromHandle(hwnd_);
  if (!dialog || --dialog->handlers_ > 0) return;
  if (dialog->modeless_ && dialog->ended_) dialog->PostEnded();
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

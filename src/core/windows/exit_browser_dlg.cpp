#include "windows/exit_browser_dlg.h"

#include <vector>

#include "framework/profile.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"
#include "windows/window_stack.h"

namespace lumo {

CExitBrowserDlg::CExitBrowserDlg() : CDialog("CExitBrowserDlg", kTemplateSize, nullptr) {
  const std::string startIni = AppContext().programFolder + "start.ini";
  width = BoundedExtent(GetPrivateProfileInt("EXITWIN", "nSizeX", 0, startIni));
  height = BoundedExtent(GetPrivateProfileInt("EXITWIN", "nSizeY", 0, startIni));
  // Without a size the window would have no visible area; the template's size shows the page.
  if (width <= 0) width = kTemplateSize.width;
  if (height <= 0) height = kTemplateSize.height;
}

CExitBrowserDlg::~CExitBrowserDlg() = default;

int CExitBrowserDlg::DoModal() {
  // The owner is the window running when the question is asked (the main window); it has to
  // be looked up before the base class makes this window the active dialog.
  centreOver_ = CDialog::ActiveDialog();
  if (!centreOver_) centreOver_ = Windows().FirstMainWindow();
  int result = CDialog::DoModal();
  Trace::Emit("exitwin", {{"page", page}, {"result", result}});
  return result;
}

void CExitBrowserDlg::DoDataExchange() {
  if (!Host()) return;
  CMainBrowserDlg* main = Windows().FirstMainWindow();
  browser = Platform().CreateBrowser(*Host(), *this, main ? main->browser.get() : nullptr);
}

bool CExitBrowserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Rect rect = GetWindowRect();
  SetWindowPos({rect.x, rect.y, width, height});
  if (Host()) Host()->SetTopmost(true);
  CenterWindow(centreOver_);
  if (Host()) Host()->PlaceControl({-2, -2, width + 22, height + 10});
  if (browser) browser->Navigate(page);
  return true;
}

void CExitBrowserDlg::OnDestroy() { browser.reset(); }

// What one navigation of the exit window hands the handlers of its links (see RunCommandTable).
struct ExitWindowCall : CommandCall {
  CExitBrowserDlg& window;
  const NavigationRequest& request;

  std::string_view ArgumentSource(const CommandKeyword&) const { return request.url; }
  bool Applies(const CommandKeyword&) const { return true; }
  std::string Refusal(const CommandKeyword&) const { return std::string(); }
  void TraceRow(const CommandKeyword& row) const {
    Trace::Emit("exitwin.command", {{"keyword", row.keyword}, {"url", request.url}});
  }
};

namespace {

// OK: leaves the title: the first main window's sequencer channel stops first.
void Leave(ExitWindowCall& call) {
  if (CMainBrowserDlg* main = Windows().FirstMainWindow()) main->session.music.StopSequencer();
  call.window.OnOK();
}

void Stay(ExitWindowCall& call) { call.window.OnCancel(); }

// The exit window's command links, in the order they are tested.
constexpr CommandRow<ExitWindowCall> kExitWindowCommands[] = {
    {{.keyword = "OK:", .endsDispatch = true, .outcomeAfter = true}, &Leave},
    {{.keyword = "CANCEL:", .endsDispatch = true}, &Stay},
};

}  // namespace

std::span<const CommandRow<ExitWindowCall>> ExitWindowCommands() { return kExitWindowCommands; }

void CExitBrowserDlg::OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest& request, bool& cancel) {
  ExitWindowCall call{{UpperAscii(request.url), cancel}, *this, request};
  RunCommandTable(ExitWindowCommands(), call);
}

}  // namespace lumo

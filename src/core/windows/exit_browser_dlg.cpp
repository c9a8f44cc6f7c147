#include "windows/exit_browser_dlg.h"

#include "framework/profile.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"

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

CMainBrowserDlg* CExitBrowserDlg::FirstMainWindow() {
  return AppContext().firstMainWindow ? AppContext().firstMainWindow() : nullptr;
}

int CExitBrowserDlg::DoModal() {
  // The owner is the window running when the question is asked (the main window); it has to
  // be looked up before the base class makes this window the active dialog.
  centreOver_ = CDialog::ActiveDialog();
  if (!centreOver_) centreOver_ = FirstMainWindow();
  int result = CDialog::DoModal();
  Trace::Emit("exitwin", {{"page", page}, {"result", result}});
  return result;
}

void CExitBrowserDlg::DoDataExchange() {
  if (!Host()) return;
  CMainBrowserDlg* main = FirstMainWindow();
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

void CExitBrowserDlg::OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest& request, bool& cancel) {
  const std::string work = UpperAscii(request.url);
  if (StartsWith(work, "OK:")) {
    cancel = true;
    if (CMainBrowserDlg* main = FirstMainWindow()) {
      main->sequencer.Stop();
      main->musicOn = 0;
    }
    Trace::Emit("exitwin.command", {{"keyword", "OK:"}, {"url", request.url}});
    OnOK();
  } else if (StartsWith(work, "CANCEL:")) {
    cancel = true;
    Trace::Emit("exitwin.command", {{"keyword", "CANCEL:"}, {"url", request.url}});
    OnCancel();
  }
}

}  // namespace lumo

// Leaving the title: the first request to leave asks through the exit window; once the reader
// has confirmed, the farewell page is shown and the next request ends the main window.
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "mainwindow/named_pages.h"
#include "windows/exit_browser_dlg.h"
#include "windows/window_stack.h"

namespace lumo {

const char* ExitPageName(std::string_view currentPagePath) {
  const std::string upper = UpperAscii(currentPagePath);
  return Contains(upper, "E_") ? "out_E.htm" : Contains(upper, "C_") ? "out_C.htm" : "out.htm";
}

void CMainBrowserDlg::OnCancel() {
  const std::string farewell = session.pageBaseDirectory + "pw.htm";
  if (exitConfirmed) {
    Trace::Emit("exit", {{"step", "end"}});
    EndDialog(IDCANCEL);
    return;
  }
  if (Windows().exitWindowShown) {
    Trace::Emit("exit", {{"step", "ignored: exit window already shown"}});
    return;
  }
  if (ShowExitWindow()) {
    exitConfirmed = true;
    Trace::Emit("exit", {{"step", "confirmed"}, {"page", farewell}});
    if (browser) browser->Navigate(farewell);
  } else {
    Trace::Emit("exit", {{"step", "declined"}});
  }
}

bool CMainBrowserDlg::ShowExitWindow() {
  CExitBrowserDlg exitWindow;
  session.currentPagePath = UpperAscii(session.currentPagePath);
  exitWindow.page = session.pageBaseDirectory + ExitPageName(session.currentPagePath);

  struct Shown {
    Shown() { Windows().exitWindowShown = true; }
    ~Shown() { Windows().exitWindowShown = false; }
  } shown;
  if (exitWindow.DoModal() != 1) return false;
  exitConfirmed = true;
  return true;
}

}  // namespace lumo

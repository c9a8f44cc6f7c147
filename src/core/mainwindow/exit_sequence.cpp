// Leaving the title: the first request to leave asks through the exit window; once the reader
// has confirmed, the farewell page is shown and the next request ends the main window.
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "mainwindow/named_pages.h"
#include "windows/exit_browser_dlg.h"

namespace lumo {

namespace {

// An exit window is asking now. A further request to leave meanwhile (a close request or a
// plug-in's navigation reaching the main window behind it) is not asked a second time.
bool exitWindowShown = false;

}  // namespace

const char* ExitPageName(std::string_view currentPagePath) {
  const std::string upper = UpperAscii(currentPagePath);
  return Contains(upper, "E_") ? "out_E.htm" : Contains(upper, "C_") ? "out_C.htm" : "out.htm";
}

void CMainBrowserDlg::OnCancel() {
  const std::string farewell = pageBaseDirectory + "pw.htm";
  if (exitConfirmed) {
    Trace::Emit("exit", {{"step", "end"}});
    EndDialog(IDCANCEL);
    return;
  }
  if (exitWindowShown) {
    Trace::Emit("exit", {{"step", "ignored: exit window already shown"}});
    return;
  }
  if (ShowExitWindow()) {
    exitConfirmed = 1;
    Trace::Emit("exit", {{"step", "confirmed"}, {"page", farewell}});
    if (browser) browser->Navigate(farewell);
  } else {
    Trace::Emit("exit", {{"step", "declined"}});
  }
}

bool CMainBrowserDlg::ShowExitWindow() {
  CExitBrowserDlg exitWindow;
  currentPagePath = UpperAscii(currentPagePath);
  exitWindow.page = pageBaseDirectory + ExitPageName(currentPagePath);

  struct Shown {
    Shown() { exitWindowShown = true; }
    ~Shown() { exitWindowShown = false; }
  } shown;
  if (exitWindow.DoModal() != 1) return false;
  exitConfirmed = 1;
  return true;
}

}  // namespace lumo

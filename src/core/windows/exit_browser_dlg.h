// CExitBrowserDlg: the always-on-top window without caption or border that asks the reader
// to confirm leaving the title. It shows an "out" page of the title; the page's OK: link (or
// Enter) ends it with 1, its CANCEL: link (or Escape) with 2.
#pragma once

#include <memory>
#include <string>

#include "controls/web_browser.h"
#include "framework/dialog.h"
#include "mainwindow/command_table.h"

namespace lumo {

class CMainBrowserDlg;

// What one navigation of the exit window hands the handlers of its command links.
struct ExitWindowCall;
std::span<const CommandRow<ExitWindowCall>> ExitWindowCommands();

class CExitBrowserDlg : public CDialog, public IWebBrowserEvents {
 public:
  // The size of the dialog template (248 x 171 dialog units); also the window's size when
  // start.ini gives none.
  static constexpr Size kTemplateSize{496, 342};

  // Reads the window size from start.ini (section EXITWIN, keys nSizeX and nSizeY) in the
  // title folder. A size that is missing or not positive takes the template's.
  CExitBrowserDlg();
  ~CExitBrowserDlg() override;

  // Runs the window modally over the window running now; 1 means leave, anything else stay.
  int DoModal();

  std::string page;  // set by the caller before DoModal
  int width = 0;
  int height = 0;
  std::unique_ptr<CWebBrowser2> browser;

  void OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) override;

  // Ends the window with IDOK or IDCANCEL (the OK: and CANCEL: links).
  using CDialog::OnCancel;
  using CDialog::OnOK;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;
  void OnDestroy() override;

 private:
  CWnd* centreOver_ = nullptr;
};

}  // namespace lumo

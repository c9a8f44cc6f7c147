#include "windows/popup_browser_dlg.h"

#include <string_view>

#include "content/relative_path.h"
#include "framework/file_system.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/link_fields.h"
#include "mainwindow/main_browser_dlg.h"
#include "mainwindow/page_origin.h"
#include "shell/shell_context.h"
#include "mainwindow/title_program.h"

namespace lumo {

namespace {

// Popups running, one inside the other; the innermost is the head of the chain.
CPopupBrowserDlg* innermost = nullptr;
int depth = 0;

void TraceCommand(std::string_view keyword, const std::string& args, std::string_view outcome,
                  std::string_view reason = {}) {
  if (reason.empty()) {
    Trace::Emit("popup.command", {{"keyword", keyword}, {"args", args}, {"outcome", outcome}});
  } else {
    Trace::Emit("popup.command", {{"keyword", keyword}, {"args", args}, {"outcome", outcome}, {"reason", reason}});
  }
}

// The file a title path names on disk, or the path as written when nothing matches (the
// consumer then reports it missing).
std::string OnDisk(const std::string& path) {
  if (auto found = ResolvePath(path)) return found->string();
  return path;
}

}  // namespace

CPopupBrowserDlg::CPopupBrowserDlg(CWnd* parent) : CDialog("CPopupBrowserDlg", kTemplateSize, parent) {}

CPopupBrowserDlg::~CPopupBrowserDlg() = default;

bool CPopupBrowserDlg::CanOpenAnother() { return depth < kMaxNesting; }

int CPopupBrowserDlg::Depth() { return depth; }

CPopupBrowserDlg* CPopupBrowserDlg::Innermost() { return innermost; }

int CPopupBrowserDlg::DoModal() {
  if (!CanOpenAnother()) {
    Trace::Emit("popup.refused", {{"reason", "nesting"}, {"depth", depth}, {"page", page}});
    return IDCANCEL;
  }
  // Centre over the parent, else over the opener, else over whatever dialog runs now (this
  // has to be looked up before the base class makes this popup the active dialog).
  centreOver_ = GetParent() ? GetParent() : (opener ? opener : CDialog::ActiveDialog());
  if (!rightButtonFilter && mainWindow) rightButtonFilter = mainWindow->rightButtonFlag;

  struct Nesting {
    CPopupBrowserDlg& popup;
    explicit Nesting(CPopupBrowserDlg& p) : popup(p) {
      popup.outer_ = innermost;
      innermost = &popup;
      ++depth;
    }
    ~Nesting() {
      --depth;
      innermost = popup.outer_;
      popup.outer_ = nullptr;
    }
  };
  int result;
  {
    Nesting nesting(*this);
    result = CDialog::DoModal();
  }
  Trace::Emit("popup.result", {{"hwnd", GetSafeHwnd()}, {"result", result}, {"page", page}, {"handBack", handBack}});
  return result;
}

void CPopupBrowserDlg::OnDestroy() {
  // The control lives inside the window: it goes first.
  browser.reset();
}

void CPopupBrowserDlg::DoDataExchange() {
  if (!Host()) return;
  browser = Platform().CreateBrowser(*Host(), *this, mainWindow ? mainWindow->browser.get() : nullptr);
}

bool CPopupBrowserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Layout();
  largeWindow = 0;
  navigating = 1;
  if (browser) browser->Navigate(page, openerFromTitlePage);
  return true;
}

void CPopupBrowserDlg::Layout() {
  IWindowHost* host = Host();
  if (!host) return;
  const Rect current = GetWindowRect();
  const int w = BoundedExtent(width == -1 ? current.width : width);
  const int h = BoundedExtent(height == -1 ? current.height : height);
  const bool wideScreen = Platform().ScreenSize().width == 1024;
  bool raised = false;

  auto applyPosition = [&] {
    // The centred position stays for a -1 coordinate; anything else is a screen position.
    Rect r = GetWindowRect();
    if (x != -1) r.x = BoundedExtent(x);
    if (y != -1) r.y = BoundedExtent(y);
    SetWindowPos(r);
  };

  Rect control{-2, -2, 0, 0};
  if (wideScreen) {
    SetWindowPos({current.x, current.y, w, h + 4});
    if (mainWindow && w >= mainWindow->configuredWidth) {
      host->ShowAndRaise();
      raised = true;
    }
    CenterWindow(centreOver_);
    applyPosition();
    control.width = w + 38;
    control.height = (w < 800 || largeWindow) ? h + 32 : h + 26;
  } else {
    if (w < 800) {
      SetWindowPos({current.x, current.y, w, h});
    } else {
      SetWindowPos({current.x, current.y, w + 20, h + 32});
    }
    CenterWindow(centreOver_);
    applyPosition();
    control.width = w + 20;
    control.height = h + 32;
  }
  host->PlaceControl(control);
  Trace::Emit("popup.open", {{"hwnd", GetSafeHwnd()},
                             {"rect", GetWindowRect()},
                             {"control", control},
                             {"raised", raised},
                             {"handBack", handBack},
                             {"largeWindow", largeWindow},
                             {"depth", depth},
                             {"page", page}});
}

void CPopupBrowserDlg::OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest& request, bool& cancel) {
  const std::string& url = request.url;
  const std::string work = UpperAscii(url);
  auto is = [&](std::string_view keyword) { return StartsWith(work, keyword); };
  // The arguments after a keyword, in the letter case of the link.
  auto rest = [&](std::string_view keyword) { return url.substr(keyword.size()); };
  CMainBrowserDlg* main = mainWindow;

  if (is("PLAYWAVE:")) {
    cancel = true;
    std::string file = rest("PLAYWAVE:");
    if (!main) return TraceCommand("PLAYWAVE:", file, "refused", "no main window");
    ResolveRelativePath(main->pageBaseDirectory + main->currentPagePath, file);
    main->sequencer.Stop();
    main->musicOn = 0;
    main->soundPlayer.Close();
    main->soundPlayer.Play(GetSafeHwnd(), OnDisk(file));
    Trace::Emit("popup.command",
                {{"keyword", "PLAYWAVE:"}, {"args", rest("PLAYWAVE:")}, {"outcome", "executed"}, {"file", file}});
    return;
  }
  if (is("DOMAIN:")) {
    cancel = true;
    if (!main || !main->browser) return TraceCommand("DOMAIN:", rest("DOMAIN:"), "refused", "no main window");
    TraceCommand("DOMAIN:", rest("DOMAIN:"), "executed");
    main->browser->Navigate(pageBaseDirectory + rest("DOMAIN:"), request.fromTitlePage);
    return;
  }
  if (is("PLAYMIDI:")) {
    cancel = true;
    if (!main) return TraceCommand("PLAYMIDI:", rest("PLAYMIDI:"), "refused", "no main window");
    // The named file is not used: the link restarts the sequencer channel.
    main->sequencer.Stop();
    main->musicOn = 0;
    if (main->musicEnabled) {
      main->sequencer.Play(true);
      main->musicOn = 1;
    }
    return TraceCommand("PLAYMIDI:", rest("PLAYMIDI:"), "executed");
  }
  if (is("MIDITOGGLE:")) {
    cancel = true;
    if (!main) return TraceCommand("MIDITOGGLE:", rest("MIDITOGGLE:"), "refused", "no main window");
    if (main->musicOn) {
      main->sequencer.Stop();
      main->musicEnabled = 0;
      main->musicOn = 0;
    } else {
      main->sequencer.Play(true);
      main->musicEnabled = 1;
      main->musicOn = 1;
    }
    // The main window's media control follows the flag before this link is done with.
    CWnd::SendMessage(main->GetSafeHwnd(), WM_MUSIC_FOLLOW_FLAG, 0, 0);
    return TraceCommand("MIDITOGGLE:", rest("MIDITOGGLE:"), "executed");
  }
  if (is("MIDIGOON:")) {
    cancel = true;
    if (!main) return TraceCommand("MIDIGOON:", rest("MIDIGOON:"), "refused", "no main window");
    main->sequencer.Play(true);
    main->musicEnabled = 1;
    main->musicOn = 1;
    return TraceCommand("MIDIGOON:", rest("MIDIGOON:"), "executed");
  }
  if (is("MIDISTOP:")) {
    cancel = true;
    if (!main) return TraceCommand("MIDISTOP:", rest("MIDISTOP:"), "refused", "no main window");
    main->sequencer.Stop();
    main->musicEnabled = 0;
    main->musicOn = 0;
    return TraceCommand("MIDISTOP:", rest("MIDISTOP:"), "executed");
  }

  // Every other address refreshes the main window's music indicator first.
  if (main) main->UpdateMusicIndicator();

  if (is("MIDICLOSE:")) {
    cancel = true;
    if (!main) return TraceCommand("MIDICLOSE:", rest("MIDICLOSE:"), "refused", "no main window");
    main->sequencer.Stop();
    main->musicOn = 0;
    return TraceCommand("MIDICLOSE:", rest("MIDICLOSE:"), "executed");
  }
  if (is("MAINPOPUP:")) {
    cancel = true;
    page = url.substr(4);  // it then begins with "POPUP:", which the opener runs itself
    pageFromTitlePage = request.fromTitlePage;
    TraceCommand("MAINPOPUP:", rest("MAINPOPUP:"), "executed");
    EndDialog(1);
    return;
  }
  if (is("POPUP:") && !handBack) {
    cancel = true;
    OpenChild("POPUP:", rest("POPUP:"), true, request.fromTitlePage);
    return;
  }
  if (is("NEWWIN:") && !handBack) {
    cancel = true;
    OpenChild("NEWWIN:", rest("NEWWIN:"), false, request.fromTitlePage);
    return;
  }
  if (is("RUNEXE:")) {
    cancel = true;
    const std::string args = rest("RUNEXE:");
    // Only the title's own pages may start programs; a page from the web may not.
    if (!request.fromTitlePage) return TraceCommand("RUNEXE:", args, "refused", "not a title page");
    // A command line, split as the main window splits it: the program, then its arguments.
    const TitleStart start = StartTitleCommand(pageBaseDirectory, args, AppContext().programFolder);
    Trace::Emit("popup.command", {{"keyword", "RUNEXE:"}, {"args", args}, {"outcome", "executed"},
                                  {"started", start.Started()}, {"as", start.How()}, {"file", start.file},
                                  {"arguments", start.arguments}});
    return;
  }
  if (is("QUIT:")) {
    cancel = true;
    TraceCommand("QUIT:", rest("QUIT:"), "executed");
    EndDialog(2);
    return;
  }
  if (!navigating && handBack) {
    // A popup opened by POPUP: follows no link itself: its opener shows it (or runs it).
    cancel = true;
    page = url;
    pageFromTitlePage = request.fromTitlePage;
    Trace::Emit("popup.handback", {{"hwnd", GetSafeHwnd()}, {"url", url}, {"title_page", request.fromTitlePage}});
    EndDialog(1);
    return;
  }
  if (!request.fromTitlePage && IsLocalFileOutsideTitle(url, AppContext().programFolder)) {
    cancel = true;
    Trace::Emit("page.refused",
                {{"window", "popup"}, {"url", url}, {"reason", "a file of the disk for a page of the web"}});
    return;
  }
  if (request.newWindow) {
    // A page this popup's page opens in a window of its own.
    cancel = true;
    if (!CanOpenAnother()) return TraceCommand("new window", url, "refused", "nesting");
    RunNewWindow(this, mainWindow, pageBaseDirectory, request);
    return;
  }
  // An ordinary page: the navigation goes ahead in this popup.
}

void CPopupBrowserDlg::OpenChild(const std::string& keyword, const std::string& args, bool childHandsBack,
                                 bool fromTitlePage) {
  if (!CanOpenAnother()) return TraceCommand(keyword, args, "refused", "nesting");
  LinkFields fields = CutLinkFields(args, 2);
  CPopupBrowserDlg child(nullptr);
  child.mainWindow = mainWindow;
  child.pageBaseDirectory = pageBaseDirectory;
  child.page = pageBaseDirectory + fields.page;
  child.width = fields.numbers[0];
  child.height = fields.numbers[1];
  child.x = 0;
  child.y = 0;
  child.handBack = childHandsBack ? 1 : 0;
  child.opener = this;
  child.openerFromTitlePage = fromTitlePage;
  TraceCommand(keyword, args, "executed");
  const int result = child.DoModal();
  // The page a POPUP: child hands back is shown here; a NEWWIN: child's result is ignored.
  if (childHandsBack && result == 1 && browser) browser->Navigate(child.page, child.pageFromTitlePage);
}

void CPopupBrowserDlg::RunNewWindow(CWnd* opener, CMainBrowserDlg* mainWindow, const std::string& pageBaseDirectory,
                                    const NavigationRequest& request) {
  const Rect& asked = request.newWindowRect;
  CPopupBrowserDlg window(nullptr);
  window.mainWindow = mainWindow;
  window.opener = opener;
  window.pageBaseDirectory = pageBaseDirectory;
  window.page = request.url;
  window.openerFromTitlePage = request.fromTitlePage;
  window.width = asked.width > 0 ? asked.width : 800;
  window.height = asked.height > 0 ? asked.height : 600;
  window.x = asked.x >= 0 ? asked.x : -1;
  window.y = asked.y >= 0 ? asked.y : -1;
  window.handBack = 0;
  window.largeWindow = 1;
  Trace::Emit("window.new", {{"url", request.url}, {"rect", asked}, {"title_page", request.fromTitlePage}});
  window.DoModal();
}

void CPopupBrowserDlg::OnWindowClosing(CWebBrowser2&) {
  Trace::Emit("popup.close_requested", {{"hwnd", GetSafeHwnd()}});
  if (IsRunning()) EndDialog(2);
}

void CPopupBrowserDlg::OnNavigateComplete2(CWebBrowser2&, const std::string&) { navigating = 0; }

void CPopupBrowserDlg::OnDocumentComplete(CWebBrowser2& dispatch, const std::string&) {
  if (!mainWindow || !mainWindow->highlightPending) return;
  mainWindow->highlightPending = false;
  std::optional<bool> written = HighlightPage(dispatch, mainWindow->highlightTerms, kHighlightTag);
  if (!written) {
    Trace::Emit("popup.highlight", {{"hwnd", GetSafeHwnd()}, {"outcome", "no document"}});
    return;
  }
  Trace::Emit("popup.highlight",
              {{"hwnd", GetSafeHwnd()}, {"terms", mainWindow->highlightTerms}, {"written", *written}});
}

void CPopupBrowserDlg::OnOK() { EndDialog(2); }

void CPopupBrowserDlg::OnCancel() { EndDialog(2); }

bool CPopupBrowserDlg::PreTranslateMessage(const Msg& msg) {
  if (rightButtonFilter && (msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONDBLCLK)) return true;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CPopupBrowserDlg::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (message == MM_MCINOTIFY) {
    // The sound player belongs to the main window; this popup only receives its notices, and
    // only while it is open.
    if (mainWindow && IsRunning()) CMainBrowserDlg::HandleSoundNotification(*mainWindow, GetSafeHwnd(), wParam);
    return 0;
  }
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || !data->lpData) return 0;
    std::string address(static_cast<const char*>(data->lpData));
    Trace::Emit("popup.copydata", {{"hwnd", GetSafeHwnd()}, {"url", address}});
    navigating = 1;
    // The socket takes addresses only from programs of the same user, who may start anything
    // the title may: the address has the shell's own rights.
    if (browser) browser->Navigate(address, true);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace lumo

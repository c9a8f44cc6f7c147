#include "windows/popup_browser_dlg.h"

#include <string_view>
#include <vector>

#include "content/relative_path.h"
#include "framework/file_system.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/link_fields.h"
#include "mainwindow/main_browser_dlg.h"
#include "mainwindow/page_origin.h"
#include "mainwindow/title_program.h"
#include "shell/shell_context.h"
#include "windows/media_window_dlg.h"
#include "windows/window_stack.h"

namespace lumo {

namespace {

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

// What one navigation of a popup hands the handlers of its command links (see RunCommandTable).
// The arguments keep the letter case of the link.
struct PopupCall : CommandCall {
  CPopupBrowserDlg& popup;
  const NavigationRequest& request;

  CMainBrowserDlg* Main() const { return popup.mainWindow; }
  CTitleMusic& Music() const { return popup.mainWindow->session.music; }

  std::string_view ArgumentSource(const CommandKeyword&) const { return request.url; }
  bool Applies(const CommandKeyword& row) const { return !(row.notInHandBack && popup.request.handBack); }
  std::string Refusal(const CommandKeyword& row) const {
    if (row.needsMainWindow && (!Main() || (row.target == KeywordTarget::kMainPage && !Main()->browser)))
      return "no main window";
    // Only the title's own pages may start programs; a page from the web may not.
    if (row.titlePagesOnly && !request.fromTitlePage) return "not a title page";
    if (row.opensWindow && !Windows().MayOpenPopup()) return "nesting";
    return std::string();
  }
  void TraceRow(const CommandKeyword& row) const {
    std::vector<TraceField> fields{{"keyword", row.keyword}, {"args", args}, {"outcome", outcome}};
    if (!reason.empty()) fields.emplace_back("reason", reason);
    fields.insert(fields.end(), extra.begin(), extra.end());
    Trace::Emit("popup.command", fields);
  }
};

namespace {

void PlayWave(PopupCall& call) {
  CTitleSession& session = call.Main()->session;
  std::string file = call.args;
  ResolveRelativePath(session.pageBaseDirectory + session.currentPagePath, file);
  session.music.PlaySoundEffect(call.popup.GetSafeHwnd(), OnDisk(file));
  call.extra.emplace_back("file", file);
}

void Domain(PopupCall& call) {
  call.Main()->browser->Navigate(call.popup.request.pageBaseDirectory + call.args, call.request.fromTitlePage);
}

void PlayMidi(PopupCall& call) { call.Music().RestartSequencer(); }

void MidiToggle(PopupCall& call) {
  call.Music().ToggleSequencer();
  // The main window's media control follows the flag before this link is done with.
  CWnd::SendMessage(call.Main()->GetSafeHwnd(), WM_MUSIC_FOLLOW_FLAG, 0, 0);
}

void MidiGoOn(PopupCall& call) { call.Music().SequencerGoOn(); }

void MidiStop(PopupCall& call) { call.Music().SequencerStop(); }

// Every address past the music links refreshes the main window's music indicator first.
void RefreshIndicator(PopupCall& call) {
  if (call.Main()) call.Main()->UpdateMusicIndicator();
}

void MidiClose(PopupCall& call) { call.Music().StopSequencer(); }

void MainPopup(PopupCall& call) {
  // From "POPUP:" on: the opener runs it itself.
  call.popup.HandBack(call.request.url.substr(4), call.request.fromTitlePage);
}

void Popup(PopupCall& call) { call.popup.OpenChild(call.args, true, call.request.fromTitlePage); }

void NewWin(PopupCall& call) { call.popup.OpenChild(call.args, false, call.request.fromTitlePage); }

void RunExe(PopupCall& call) {
  // A command line, split as the main window splits it: the program, then its arguments.
  const TitleStart start =
      StartTitleCommand(call.popup.request.pageBaseDirectory, call.args, AppContext().programFolder);
  call.extra = {
      {"started", start.Started()}, {"as", start.How()}, {"file", start.file}, {"arguments", start.arguments}};
}

void Quit(PopupCall& call) { call.popup.EndDialog(2); }

using K = KeywordMatch;
using T = KeywordTarget;

// The popup's command links, in the order they are tested.
constexpr CommandRow<PopupCall> kPopupCommands[] = {
    {{.keyword = "PLAYWAVE:",
      .endsDispatch = true,
      .target = T::kPageRelativeFile,
      .outcomeAfter = true,
      .needsMainWindow = true},
     &PlayWave},
    {{.keyword = "DOMAIN:", .endsDispatch = true, .target = T::kMainPage, .needsMainWindow = true}, &Domain},
    {{.keyword = "PLAYMIDI:", .endsDispatch = true, .outcomeAfter = true, .needsMainWindow = true}, &PlayMidi},
    {{.keyword = "MIDITOGGLE:", .endsDispatch = true, .outcomeAfter = true, .needsMainWindow = true}, &MidiToggle},
    {{.keyword = "MIDIGOON:", .endsDispatch = true, .outcomeAfter = true, .needsMainWindow = true}, &MidiGoOn},
    {{.keyword = "MIDISTOP:", .endsDispatch = true, .outcomeAfter = true, .needsMainWindow = true}, &MidiStop},
    {{.keyword = {}, .match = K::kStep}, &RefreshIndicator},
    {{.keyword = "MIDICLOSE:", .endsDispatch = true, .outcomeAfter = true, .needsMainWindow = true}, &MidiClose},
    {{.keyword = "MAINPOPUP:", .endsDispatch = true, .target = T::kPopupLink}, &MainPopup},
    {{.keyword = "POPUP:",
      .endsDispatch = true,
      .target = T::kPage,
      .numbers = 2,
      .opensWindow = true,
      .notInHandBack = true},
     &Popup},
    {{.keyword = "NEWWIN:",
      .endsDispatch = true,
      .target = T::kPage,
      .numbers = 2,
      .opensWindow = true,
      .notInHandBack = true},
     &NewWin},
    {{.keyword = "RUNEXE:",
      .endsDispatch = true,
      .titlePagesOnly = true,
      .target = T::kPageBaseFile,
      .outcomeAfter = true},
     &RunExe},
    {{.keyword = "QUIT:", .endsDispatch = true}, &Quit},
};

}  // namespace

std::span<const CommandRow<PopupCall>> PopupCommands() { return kPopupCommands; }

std::optional<PopupHandBack> OpenPopup(const PopupRequest& request, CWnd* opener, CMainBrowserDlg* mainWindow,
                                       CWnd* parent) {
  CPopupBrowserDlg popup(request, parent);
  popup.mainWindow = mainWindow;
  popup.opener = opener;
  if (popup.DoModal() != 1) return std::nullopt;
  return PopupHandBack{popup.page, popup.pageFromTitlePage};
}

PopupRequest NewWindowRequest(const std::string& pageBaseDirectory, const NavigationRequest& request) {
  const Rect& asked = request.newWindowRect;
  PopupRequest window;
  window.pageBaseDirectory = pageBaseDirectory;
  window.page = request.url;
  window.openerFromTitlePage = request.fromTitlePage;
  window.width = asked.width > 0 ? asked.width : 800;
  window.height = asked.height > 0 ? asked.height : 600;
  window.x = asked.x >= 0 ? asked.x : -1;
  window.y = asked.y >= 0 ? asked.y : -1;
  window.handBack = false;
  window.largeWindow = true;
  return window;
}

CPopupBrowserDlg::CPopupBrowserDlg(CWnd* parent) : CDialog("CPopupBrowserDlg", kTemplateSize, parent) {}

CPopupBrowserDlg::CPopupBrowserDlg(const PopupRequest& popupRequest, CWnd* parent)
    : CDialog("CPopupBrowserDlg", kTemplateSize, parent), request(popupRequest) {}

CPopupBrowserDlg::~CPopupBrowserDlg() {
  // Here, while OnDestroy is still this class's.
  if (IsModeless()) DestroyWindow();
}

int CPopupBrowserDlg::DoModal() {
  CWindowStack& windows = Windows();
  page = request.page;
  if (!windows.MayOpenPopup()) {
    Trace::Emit("popup.refused", {{"reason", "nesting"}, {"depth", windows.PopupDepth()}, {"page", page}});
    return IDCANCEL;
  }
  // Centre over the parent, else over the opener, else over whatever dialog runs now (this
  // has to be looked up before the base class makes this popup the active dialog).
  centreOver_ = GetParent() ? GetParent() : (opener ? opener : CDialog::ActiveDialog());
  if (!request.rightButtonFilter && mainWindow) request.rightButtonFilter = mainWindow->rightButtonFlag;

  struct Nesting {
    CPopupBrowserDlg& popup;
    explicit Nesting(CPopupBrowserDlg& p) : popup(p) { Windows().PushPopup(popup); }
    ~Nesting() { Windows().PopPopup(popup); }
  };
  int result;
  {
    Nesting nesting(*this);
    result = CDialog::DoModal();
  }
  Trace::Emit("popup.result",
              {{"hwnd", GetSafeHwnd()}, {"result", result}, {"page", page}, {"handBack", request.handBack}});
  return result;
}

bool CPopupBrowserDlg::ShowModeless(CWnd* owner, std::function<void()> ended) {
  CWindowStack& windows = Windows();
  page = request.page;
  if (!windows.MayOpenModeless()) {
    Trace::Emit("popup.refused", {{"reason", "modeless windows"}, {"count", windows.ModelessCount()}, {"page", page}});
    return false;
  }
  centreOver_ = owner ? owner : CDialog::ActiveDialog();
  if (!request.rightButtonFilter && mainWindow) request.rightButtonFilter = mainWindow->rightButtonFlag;
  if (!Create(owner, std::move(ended))) return false;
  windows.AddModeless(*this);
  return true;
}

void CPopupBrowserDlg::OnDestroy() {
  if (IsModeless()) Windows().RemoveModeless(*this);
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
  request.largeWindow = false;
  navigating = true;
  if (browser) browser->Navigate(page, request.openerFromTitlePage);
  return true;
}

void CPopupBrowserDlg::Layout() {
  IWindowHost* host = Host();
  if (!host) return;
  const Rect current = GetWindowRect();
  const int w = BoundedExtent(request.width == -1 ? current.width : request.width);
  const int h = BoundedExtent(request.height == -1 ? current.height : request.height);
  const bool wideScreen = Platform().ScreenSize().width == 1024;
  bool raised = false;

  auto applyPosition = [&] {
    // The centred position stays for a -1 coordinate; anything else is a screen position.
    Rect r = GetWindowRect();
    if (request.x != -1) r.x = BoundedExtent(request.x);
    if (request.y != -1) r.y = BoundedExtent(request.y);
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
    control.height = (w < 800 || request.largeWindow) ? h + 32 : h + 26;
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
                             {"handBack", request.handBack},
                             {"largeWindow", request.largeWindow},
                             {"depth", Windows().PopupDepth()},
                             {"page", page}});
}

void CPopupBrowserDlg::OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest& navigation, bool& cancel) {
  // The links below open windows that run inside this call: a modeless popup closed meanwhile
  // goes once it has returned.
  HandlerScope inHandler(*this);
  const std::string& url = navigation.url;
  PopupCall call{{UpperAscii(url), cancel}, *this, navigation};
  if (RunCommandTable(PopupCommands(), call)) return;

  if (!navigating && request.handBack) {
    // A popup opened by POPUP: follows no link itself: its opener shows it (or runs it).
    cancel = true;
    Trace::Emit("popup.handback", {{"hwnd", GetSafeHwnd()}, {"url", url}, {"title_page", navigation.fromTitlePage}});
    HandBack(url, navigation.fromTitlePage);
    return;
  }
  if (!navigation.fromTitlePage && IsLocalFileOutsideTitle(url, AppContext().programFolder)) {
    cancel = true;
    Trace::Emit("page.refused",
                {{"window", "popup"}, {"url", url}, {"reason", "a file of the disk for a page of the web"}});
    return;
  }
  // A media file plays in a window of its own, as from the main window; this popup keeps its page.
  if (CMediaWindowDlg::PlayMediaLink(this, navigation)) {
    cancel = true;
    return;
  }
  if (navigation.newWindow) {
    // A page this popup's page opens in a window of its own.
    cancel = true;
    if (!Windows().MayOpenPopup()) return TraceCommand("new window", url, "refused", "nesting");
    RunNewWindow(this, mainWindow, request.pageBaseDirectory, navigation);
    return;
  }
  // An ordinary page: the navigation goes ahead in this popup.
}

void CPopupBrowserDlg::HandBack(const std::string& address, bool fromTitlePage) {
  page = address;
  pageFromTitlePage = fromTitlePage;
  EndDialog(1);
}

void CPopupBrowserDlg::OpenChild(const std::string& args, bool childHandsBack, bool fromTitlePage) {
  LinkFields fields = CutLinkFields(args, 2);
  PopupRequest child;
  child.pageBaseDirectory = request.pageBaseDirectory;
  child.page = request.pageBaseDirectory + fields.page;
  child.width = fields.numbers[0];
  child.height = fields.numbers[1];
  child.handBack = childHandsBack;
  child.openerFromTitlePage = fromTitlePage;
  auto handedBack = OpenPopup(child, this, mainWindow);
  // The page a POPUP: child hands back is shown here; a NEWWIN: child's result is ignored.
  if (childHandsBack && handedBack && browser) browser->Navigate(handedBack->page, handedBack->pageFromTitlePage);
}

void CPopupBrowserDlg::RunNewWindow(CWnd* opener, CMainBrowserDlg* mainWindow, const std::string& pageBaseDirectory,
                                    const NavigationRequest& request) {
  Trace::Emit("window.new",
              {{"url", request.url}, {"rect", request.newWindowRect}, {"title_page", request.fromTitlePage}});
  OpenPopup(NewWindowRequest(pageBaseDirectory, request), opener, mainWindow);
}

void CPopupBrowserDlg::OnWindowClosing(CWebBrowser2&) {
  Trace::Emit("popup.close_requested", {{"hwnd", GetSafeHwnd()}});
  if (IsRunning()) EndDialog(2);
}

void CPopupBrowserDlg::OnNavigateComplete2(CWebBrowser2&, const std::string&) { navigating = false; }

void CPopupBrowserDlg::OnDocumentComplete(CWebBrowser2& dispatch, const std::string&) {
  if (!mainWindow || !mainWindow->session.highlightPending) return;
  CTitleSession& session = mainWindow->session;
  session.highlightPending = false;
  std::optional<bool> written = session.Highlight(dispatch);
  if (!written) {
    Trace::Emit("popup.highlight", {{"hwnd", GetSafeHwnd()}, {"outcome", "no document"}});
    return;
  }
  Trace::Emit("popup.highlight", {{"hwnd", GetSafeHwnd()}, {"terms", session.highlightTerms}, {"written", *written}});
}

void CPopupBrowserDlg::OnOK() { EndDialog(2); }

void CPopupBrowserDlg::OnCancel() { EndDialog(2); }

bool CPopupBrowserDlg::PreTranslateMessage(const Msg& msg) {
  if (request.rightButtonFilter && (msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONDBLCLK)) return true;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CPopupBrowserDlg::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (message == MM_MCINOTIFY) {
    // The sound player belongs to the main window; this popup only receives its notices, and
    // only while it is open.
    if (mainWindow && IsRunning()) mainWindow->session.music.SoundEffectEnded(GetSafeHwnd(), wParam);
    return 0;
  }
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || !data->lpData) return 0;
    std::string address(static_cast<const char*>(data->lpData));
    Trace::Emit("popup.copydata", {{"hwnd", GetSafeHwnd()}, {"url", address}});
    navigating = true;
    // The socket takes addresses only from programs of the same user, who may start anything
    // the title may: the address has the shell's own rights.
    if (browser) browser->Navigate(address, true);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace lumo

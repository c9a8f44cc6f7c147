#include "mainwindow/main_browser_dlg.h"

#include "framework/text.h"
#include "framework/trace.h"
#include "plugins/plugin_manager.h"
#include "shell/shell_context.h"
#include "windows/window_stack.h"

namespace lumo {

namespace {

// The dialog template's size; the window is placed anew in OnInitDialog.
constexpr Size kTemplateSize{800, 600};

}  // namespace

// The header declares ownSession_ before session, so the owned session exists when the reference
// binds to it; swapping those members would break this.
CMainBrowserDlg::CMainBrowserDlg(CWnd* parent)
    : CDialog("CMainBrowserDlg", kTemplateSize, parent),
      ownSession_(std::make_unique<CTitleSession>()),
      session(*ownSession_) {
  blackBackground = true;
}

CMainBrowserDlg::CMainBrowserDlg(CTitleSession& titleSession, CWnd* parent)
    : CDialog("CMainBrowserDlg", kTemplateSize, parent), session(titleSession) {
  // Where the browser control leaves the window uncovered (a start.ini without a size gives a
  // 20 by 22 control in an 800 by 600 window), the window is black, like the launcher's
  // backdrop around it.
  blackBackground = true;
}

CMainBrowserDlg::~CMainBrowserDlg() = default;

void CMainBrowserDlg::DoDataExchange() {
  // A nested main window shares the web process of the first one.
  CMainBrowserDlg* first = Windows().FirstMainWindow();
  CWebBrowser2* related = (first && first != this) ? first->browser.get() : nullptr;
  browser = Platform().CreateBrowser(*Host(), *this, related);
  session.music.media = Platform().CreateMediaPlayer();
  if (AppContext().plugins && (!first || first == this)) AppContext().plugins->AttachBrowser(browser.get());
}

bool CMainBrowserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  session.Started();

  // Both exact 1024 cases must come before the W <= 1024 test, which would otherwise catch them
  // and centre an 800 by 600 window. With W 1280, X 1024 and Y 768, the window is 1024 by 772 and
  // the control 1044 by 790 from -2, -2, so its edges fall outside the window.
  const int W = screenWidth, X = BoundedExtent(configuredWidth), Y = BoundedExtent(configuredHeight);
  if (W == 800 && X == 1024) {
    SetWindowPos({0, 0, 1024, Y + 24});
  } else if (W == 1024 && X == 1024) {
    SetWindowPos({0, 0, 1024, Y + 4});
  } else if (W <= 1024) {
    SetWindowPos({0, 0, 800, 600});
    CenterWindow(nullptr);
  } else {
    SetWindowPos({0, 0, X, Y + 4});
  }
  if (Host()) Host()->PlaceControl({-2, -2, X + 20, Y + 22});

  browser->Navigate(startPage, startPageFromTitle);

  if (!session.music.backgroundMusicPath.empty()) {
    session.music.LoadBackgroundMusic();
    UpdateMusicIndicator();
  }
  return true;
}

void CMainBrowserDlg::OnDestroy() {
  CMainBrowserDlg* first = Windows().FirstMainWindow();
  // Same condition as in DoDataExchange, so closing a nested window leaves the first window's
  // browser attached.
  if (AppContext().plugins && (!first || first == this)) AppContext().plugins->AttachBrowser(nullptr);
  // A bare pointer that may name the browser released below; null makes UpdateMusicIndicator
  // return early.
  lastDispatch = nullptr;
  // The controls live inside the window: they go before it.
  browser.reset();
  session.music.media.reset();
}

// Right clicks, arrow keys and F5 stop here; a right double-click does so only while
// rightButtonFlag is set.
bool CMainBrowserDlg::PreTranslateMessage(const Msg& msg) {
  bool drop = false;
  if (msg.message == WM_RBUTTONDOWN) {
    drop = true;
  } else if (msg.message == WM_KEYDOWN) {
    drop = msg.wParam == VK_LEFT || msg.wParam == VK_UP || msg.wParam == VK_RIGHT || msg.wParam == VK_DOWN ||
           msg.wParam == VK_F5;
  } else if (msg.message == WM_RBUTTONDBLCLK) {
    drop = rightButtonFlag;
  }
  if (drop) {
    Trace::Emit("input.dropped", {{"message", msg.message}, {"key", static_cast<unsigned long long>(msg.wParam)}});
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CMainBrowserDlg::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (message == MM_MCINOTIFY) {
    session.music.SoundEffectEnded(GetSafeHwnd(), wParam);
    return 0;
  }
  if (message == WM_MUSIC_FOLLOW_FLAG) {
    session.music.FollowFlag();
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CMainBrowserDlg::UpdateMusicIndicator() {
  if (!lastDispatch) return;
  // The indicator names the action a click offers. The page rewrites it in one step and the
  // shell does not wait for that: a popup's link refreshes it before the popup's page loads,
  // which would otherwise wait for the main page's engine (busy repainting the clicked link).
  // No answer comes once the control is gone, and the window's control goes before it.
  const bool musicOn = session.music.musicOn;
  CWebBrowser2::HtmlReplacements replacements;
  if (musicOn)
    replacements = {{"音乐", "静音"}, {"Music", "Mute"}};
  else
    replacements = {{"静音", "音乐"}, {"Mute", "Music"}};
  lastDispatch->ReplaceInElementHtml("top1", replacements, [this, musicOn](const std::optional<std::string>& html) {
    if (!html) return;  // a page without the indicator leaves the flags and the music alone
    session.music.IndicatorShown();
    Trace::Emit("indicator", {{"html", *html}, {"music_on", musicOn}});
  });
}

void CMainBrowserDlg::OnNavigateComplete2(CWebBrowser2& dispatch, const std::string&) { lastDispatch = &dispatch; }

void CMainBrowserDlg::OnDocumentComplete(CWebBrowser2&, const std::string&) {
  UpdateMusicIndicator();
  if (!session.highlightPending || !lastDispatch) return;
  // No value, like false, leaves the request pending, so the next completed document tries again;
  // true ends it.
  std::optional<bool> written = session.Highlight(*lastDispatch);
  if (!written) return;
  session.highlightPending = !*written;
  Trace::Emit("highlight", {{"window", "main"}, {"terms", session.highlightTerms}, {"written", *written}});
}

void CMainBrowserDlg::SetHighlightTerms(const std::vector<std::string>& terms) { session.HighlightRequested(terms); }

// Modes 1 and 2 change the base directory only when it holds the other language's name, but the
// page is loaded again either way. Mode 0 turns "d:\chinese\" into "d:\english\". A current page
// beginning "FILE:" is opened as it stands, whatever the base directory.
std::string CMainBrowserDlg::SwitchLanguage(int mode) {
  session.pageBaseDirectory = LowerAscii(session.pageBaseDirectory);
  const bool chinese = Contains(session.pageBaseDirectory, "chinese");
  const bool english = Contains(session.pageBaseDirectory, "english");
  if (mode == 0) {
    session.pageBaseDirectory = chinese ? ReplaceAll(session.pageBaseDirectory, "chinese", "english")
                                        : ReplaceAll(session.pageBaseDirectory, "english", "chinese");
  } else if (mode == 1 && english) {
    session.pageBaseDirectory = ReplaceAll(session.pageBaseDirectory, "english", "chinese");
  } else if (mode == 2 && chinese) {
    session.pageBaseDirectory = ReplaceAll(session.pageBaseDirectory, "chinese", "english");
  }
  std::string target = StartsWith(session.currentPagePath, "FILE:")
                           ? session.currentPagePath
                           : session.pageBaseDirectory + session.currentPagePath;
  Trace::Emit("page.switch_language", {{"mode", mode}, {"target", target}});
  browser->Navigate(target);
  return target;
}

// The two characters before the last dot decide the level: "00" moves one folder up.
// UNIT1/C_03.HTM leads to UNIT1\C_00.htm, while UNIT1/C_00.HTM has no folder left and leads to
// C_index.htm. The session's path stays upper-cased with backslashes afterwards.
std::string CMainBrowserDlg::GoBack() {
  session.currentPagePath = UpperAscii(session.currentPagePath);
  size_t dot = session.currentPagePath.rfind('.');
  std::string digits;
  if (dot != std::string::npos) digits = session.currentPagePath.substr(dot >= 2 ? dot - 2 : 0, dot >= 2 ? 2 : dot);
  session.currentPagePath = ReplaceAll(session.currentPagePath, "/", "\\");
  size_t slash = session.currentPagePath.rfind('\\');
  std::string fileName =
      slash == std::string::npos ? session.currentPagePath : session.currentPagePath.substr(slash + 1);
  std::string folder = slash == std::string::npos ? std::string() : session.currentPagePath.substr(0, slash);
  if (digits == "00") {
    size_t up = folder.rfind('\\');
    folder = up == std::string::npos ? std::string() : folder.substr(0, up);
  }
  std::string target = session.pageBaseDirectory;
  // A name without "C_" in front, even an empty one, goes to the E_ pages.
  if (StartsWith(fileName, "C_"))
    target += folder.empty() ? "C_index.htm" : folder + "\\C_00.htm";
  else
    target += folder.empty() ? "E_index.htm" : folder + "\\E_00.htm";
  Trace::Emit("page.go_back", {{"target", target}});
  browser->Navigate(target);
  return target;
}

// The stored path is not cleared, so repeated calls lead to the same page until it changes.
std::string CMainBrowserDlg::GoPreviousPage() {
  if (session.previousPagePath.empty()) {
    Trace::Emit("page.go_previous", {{"target", ""}});
    return std::string();
  }
  std::string target = session.pageBaseDirectory + session.previousPagePath;
  Trace::Emit("page.go_previous", {{"target", target}});
  browser->Navigate(target);
  return target;
}

}  // namespace lumo

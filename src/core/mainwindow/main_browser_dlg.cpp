#include "mainwindow/main_browser_dlg.h"

#include "content/highlight_terms.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "shell/shell_context.h"
#include "plugins/plugin_manager.h"

namespace lumo {

namespace {

// The dialog template's size; the window is placed anew in OnInitDialog.
constexpr Size kTemplateSize{800, 600};

// The colour the search terms of a plug-in's search request are marked with.
constexpr const char* kHighlightTag = "<font color=\"FF5809\">";

}  // namespace

CMainBrowserDlg::CMainBrowserDlg(CWnd* parent) : CDialog("CMainBrowserDlg", kTemplateSize, parent) {
  // Where the browser control leaves the window uncovered (a start.ini without a size gives a
  // 20 by 22 control in an 800 by 600 window), the window is black, like the launcher's
  // backdrop around it.
  blackBackground = true;
}

CMainBrowserDlg::~CMainBrowserDlg() = default;

void CMainBrowserDlg::DoDataExchange() {
  // A nested main window shares the web process of the first one.
  CMainBrowserDlg* first = AppContext().firstMainWindow ? AppContext().firstMainWindow() : nullptr;
  CWebBrowser2* related = (first && first != this) ? first->browser.get() : nullptr;
  browser = Platform().CreateBrowser(*Host(), *this, related);
  media = Platform().CreateMediaPlayer();
  if (AppContext().plugins && (!first || first == this)) AppContext().plugins->AttachBrowser(browser.get());
}

bool CMainBrowserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  currentPagePath.clear();
  previousPagePath.clear();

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

  if (!backgroundMusicPath.empty()) {
    media->SetFileName(backgroundMusicPath);
    media->SetAutoStart(true);
    media->SetPlayCount(999);
    media->SetVolume(0);
    UpdateMusicIndicator();
  }
  return true;
}

void CMainBrowserDlg::OnDestroy() {
  CMainBrowserDlg* first = AppContext().firstMainWindow ? AppContext().firstMainWindow() : nullptr;
  if (AppContext().plugins && (!first || first == this)) AppContext().plugins->AttachBrowser(nullptr);
  lastDispatch = nullptr;
  // The controls live inside the window: they go before it.
  browser.reset();
  media.reset();
}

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
    HandleSoundNotification(*this, GetSafeHwnd(), wParam);
    return 0;
  }
  if (message == WM_MUSIC_FOLLOW_FLAG) {
    if (musicOn)
      media->Run();
    else
      media->Pause();
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CMainBrowserDlg::UpdateMusicIndicator() {
  if (!lastDispatch) return;
  auto html = lastDispatch->GetElementInnerHtml("top1");
  if (!html) return;
  std::string text = *html;
  if (musicOn) {
    musicEnabled = 1;
    text = ReplaceAll(ReplaceAll(text, "音乐", "静音"), "Music", "Mute");
    media->Run();
  } else {
    musicEnabled = 0;
    text = ReplaceAll(ReplaceAll(text, "静音", "音乐"), "Mute", "Music");
    media->Pause();
  }
  lastDispatch->SetElementInnerHtml("top1", text);
  Trace::Emit("indicator", {{"html", text}, {"music_on", musicOn}});
}

void CMainBrowserDlg::OnNavigateComplete2(CWebBrowser2& dispatch, const std::string&) { lastDispatch = &dispatch; }

std::optional<bool> HighlightPage(CWebBrowser2& browser, const std::vector<std::string>& terms, const char* tag) {
  std::optional<bool> written;
  const int documents = browser.DocumentCount();
  for (int i = 0; i < documents; ++i) {
    std::optional<std::string> body = browser.GetDocumentBodyHtml(i);
    if (!body) continue;
    std::string html = *body;
    HighlightTerms(html, terms, tag);
    // A body left as it was is not written again: that would make its frames load anew.
    const bool ok = html == *body || browser.SetDocumentBodyHtml(i, html);
    written = written.value_or(true) && ok;
  }
  return written;
}

void CMainBrowserDlg::OnDocumentComplete(CWebBrowser2&, const std::string&) {
  UpdateMusicIndicator();
  if (!highlightPending || !lastDispatch) return;
  std::optional<bool> written = HighlightPage(*lastDispatch, highlightTerms, kHighlightTag);
  if (!written) return;
  highlightPending = !*written;
  Trace::Emit("highlight", {{"window", "main"}, {"terms", highlightTerms}, {"written", *written}});
}

void CMainBrowserDlg::SetHighlightTerms(const std::vector<std::string>& terms) {
  highlightTerms = terms;
  highlightPending = true;
}

std::string CMainBrowserDlg::SwitchLanguage(int mode) {
  pageBaseDirectory = LowerAscii(pageBaseDirectory);
  const bool chinese = Contains(pageBaseDirectory, "chinese");
  const bool english = Contains(pageBaseDirectory, "english");
  if (mode == 0) {
    pageBaseDirectory = chinese ? ReplaceAll(pageBaseDirectory, "chinese", "english")
                                : ReplaceAll(pageBaseDirectory, "english", "chinese");
  } else if (mode == 1 && english) {
    pageBaseDirectory = ReplaceAll(pageBaseDirectory, "english", "chinese");
  } else if (mode == 2 && chinese) {
    pageBaseDirectory = ReplaceAll(pageBaseDirectory, "chinese", "english");
  }
  std::string target = StartsWith(currentPagePath, "FILE:") ? currentPagePath : pageBaseDirectory + currentPagePath;
  Trace::Emit("page.switch_language", {{"mode", mode}, {"target", target}});
  browser->Navigate(target);
  return target;
}

std::string CMainBrowserDlg::GoBack() {
  currentPagePath = UpperAscii(currentPagePath);
  size_t dot = currentPagePath.rfind('.');
  std::string digits;
  if (dot != std::string::npos) digits = currentPagePath.substr(dot >= 2 ? dot - 2 : 0, dot >= 2 ? 2 : dot);
  currentPagePath = ReplaceAll(currentPagePath, "/", "\\");
  size_t slash = currentPagePath.rfind('\\');
  std::string fileName = slash == std::string::npos ? currentPagePath : currentPagePath.substr(slash + 1);
  std::string folder = slash == std::string::npos ? std::string() : currentPagePath.substr(0, slash);
  if (digits == "00") {
    size_t up = folder.rfind('\\');
    folder = up == std::string::npos ? std::string() : folder.substr(0, up);
  }
  std::string target = pageBaseDirectory;
  if (StartsWith(fileName, "C_"))
    target += folder.empty() ? "C_index.htm" : folder + "\\C_00.htm";
  else
    target += folder.empty() ? "E_index.htm" : folder + "\\E_00.htm";
  Trace::Emit("page.go_back", {{"target", target}});
  browser->Navigate(target);
  return target;
}

std::string CMainBrowserDlg::GoPreviousPage() {
  if (previousPagePath.empty()) {
    Trace::Emit("page.go_previous", {{"target", ""}});
    return std::string();
  }
  std::string target = pageBaseDirectory + previousPagePath;
  Trace::Emit("page.go_previous", {{"target", target}});
  browser->Navigate(target);
  return target;
}

}  // namespace lumo

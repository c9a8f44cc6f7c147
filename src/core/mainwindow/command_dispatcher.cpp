// The command-link dispatcher: the main window's BeforeNavigate2 handler. It classifies
// every address its browser is about to load, executes the command links it knows and
// cancels their navigation, offers addresses of plug-in protocols to the plug-in host, and
// records ordinary pages as the current page.
#include "mainwindow/command_dispatcher.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/file_system.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "lumo/plugin.h"
#include "mainwindow/link_fields.h"
#include "mainwindow/main_browser_dlg.h"
#include "mainwindow/page_origin.h"
#include "shell/shell_context.h"
#include "mainwindow/title_program.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_event_window.h"
#include "plugins/plugin_manager.h"
#include "windows/media_window_dlg.h"
#include "windows/popup_browser_dlg.h"

namespace lumo {

std::string AsWrittenAddress(std::string_view url) { return ReplaceAll(url, "$", "#"); }

std::string WorkingAddress(std::string_view url) { return UpperAscii(AsWrittenAddress(url)); }

// A page's title stands near its top; a link to a large file (a video on the disc) must not
// make every navigation read the whole file.
constexpr size_t kTitleReadLimit = size_t{1} << 20;

namespace {

// What follows `directory` and one separator in `path` ("\" and "/" alike, ASCII letters in
// any case); nullopt when `path` does not lie below `directory`.
std::optional<std::string_view> PathBelow(std::string_view path, std::string_view directory) {
  while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) directory.remove_suffix(1);
  if (directory.empty() || path.size() <= directory.size() + 1) return std::nullopt;
  auto same = [](char a, char b) {
    if (a == '\\') a = '/';
    if (b == '\\') b = '/';
    return a == b || (a >= 'A' && a <= 'Z' && a - 'A' + 'a' == b) || (b >= 'A' && b <= 'Z' && b - 'A' + 'a' == a);
  };
  for (size_t i = 0; i < directory.size(); ++i)
    if (!same(path[i], directory[i])) return std::nullopt;
  if (path[directory.size()] != '/' && path[directory.size()] != '\\') return std::nullopt;
  return path.substr(directory.size() + 1);
}

}  // namespace

// A page of the scratch directory is read through the directory's real path: resolving the
// upper-cased address letter by letter from the root could end in a look-alike that another
// user made beside it (/tmp/LUMO-1000 beside /tmp/lumo-1000). Below it, a "\" that a plug-in
// wrote separates folders as "/" does.
std::string ReadPageTitle(std::string work, std::string_view scratchDirectory) {
  if (auto below = PathBelow(work, scratchDirectory)) work = std::string(scratchDirectory) + "/" + std::string(*below);
  auto bytes = ReadFileBytes(work, kTitleReadLimit);
  if (!bytes) return std::string();
  // The title is what lies between the first "<title>" and the first "</title>" of the text,
  // CR and LF left out, letters compared without case. Both tags are found in the file's bytes
  // (their "<" is never the second byte of a GBK character) and only the title is decoded:
  // a large page is not decoded and lower-cased as a whole on every navigation.
  auto tag = [&](std::string_view name, size_t& end) -> size_t {
    const char* data = bytes->data();
    const size_t size = bytes->size();
    for (const char* at = static_cast<const char*>(std::memchr(data, '<', size)); at;
         at = static_cast<const char*>(std::memchr(at + 1, '<', size - static_cast<size_t>(at + 1 - data)))) {
      size_t i = static_cast<size_t>(at - data) + 1, k = 1;
      while (k < name.size() && i < size) {
        char c = (*bytes)[i];
        if (c == '\r' || c == '\n') {
          ++i;
          continue;
        }
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[k]) break;
        ++i, ++k;
      }
      if (k == name.size()) {
        end = i;
        return static_cast<size_t>(at - data);
      }
    }
    return std::string::npos;
  };
  size_t openEnd = 0, closeEnd = 0;
  const size_t open = tag("<title>", openEnd);
  const size_t close = tag("</title>", closeEnd);
  if (open == std::string::npos || close == std::string::npos || close < openEnd) return std::string();
  std::string_view raw = std::string_view(*bytes).substr(openEnd, close - openEnd);
  std::string text;
  if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    // How the whole text reads decides how its title does (see DecodeLegacyText).
    std::string_view whole = *bytes;
    if (StartsWith(whole, "\xEF\xBB\xBF")) whole.remove_prefix(3);
    text = IsValidUtf8(whole) ? std::string(raw) : GbkToUtf8(raw);
  } else {
    text = raw;
  }
  std::string title;
  title.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') title.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return title;
}

std::string RelativePagePath(std::string& pageBaseDirectory, std::string_view workingAddress) {
  pageBaseDirectory = LowerAscii(pageBaseDirectory);
  std::string copy = LowerAscii(workingAddress);
  if (copy.size() < pageBaseDirectory.size()) return copy;
  for (size_t i = 0; i < pageBaseDirectory.size(); ++i) {
    char a = copy[i] == '\\' ? '/' : copy[i];
    char b = pageBaseDirectory[i] == '\\' ? '/' : pageBaseDirectory[i];
    if (a != b) return copy;
  }
  return copy.substr(pageBaseDirectory.size());
}

bool IsChapterPageForPrevious(std::string_view currentPagePath) {
  std::string x = ReplaceAll(LowerAscii(currentPagePath), "/", "\\");
  if (!Contains(x, "_mtll")) {
    size_t slash = x.rfind('\\');
    if (slash != std::string::npos) x = x.substr(slash + 1, 2);
  } else if (Contains(x, "index.htm")) {
    x = x.substr(0, 2);
  }
  return x == "c_" || x == "e_";
}

namespace {

// The text from position `n` on; empty when the text is shorter.
std::string Tail(const std::string& s, size_t n) { return n < s.size() ? s.substr(n) : std::string(); }

// The "whole address" test: the first nine characters of the working address are the keyword.
bool WholeAddressIs(const std::string& work, std::string_view keyword) { return work.substr(0, 9) == keyword; }

void TraceCommand(std::string_view keyword, std::string_view args, std::string_view outcome) {
  Trace::Emit("command", {{"window", "main"}, {"keyword", keyword}, {"args", args}, {"outcome", outcome}});
}

// Nested modal windows beyond this depth are refused: a page that keeps opening popups must
// not exhaust the stack.
constexpr int kMaxModalDepth = 24;

bool MayOpenWindow(std::string_view keyword, std::string_view args) {
  if (CDialog::ModalDepth() < kMaxModalDepth) return true;
  TraceCommand(keyword, args, "refused: too many nested windows");
  return false;
}

// Starts a title file as what it holds says (a program, a script, a Windows program or a
// document) and traces how.
void StartTitleFile(const std::string& path, const std::string& workingDirectory, std::string_view keyword) {
  const TitleStart start = lumo::StartTitleFile(path, workingDirectory);
  Trace::Emit("command", {{"window", "main"}, {"keyword", keyword}, {"args", path}, {"outcome", start.OutcomeText()},
                          {"as", start.How()}, {"file", start.file}});
}

void RunPopup(CMainBrowserDlg& opener, const NavigationRequest& request, CWnd* parent, CMainBrowserDlg* main,
              const std::string& page, int width, int height, int x, int y, bool handBack, bool largeWindow) {
  CPopupBrowserDlg popup(parent);
  popup.openerFromTitlePage = request.fromTitlePage;
  popup.mainWindow = main;
  popup.opener = &opener;
  popup.pageBaseDirectory = opener.pageBaseDirectory;
  popup.page = page;
  popup.width = width;
  popup.height = height;
  popup.x = x;
  popup.y = y;
  popup.handBack = handBack ? 1 : 0;
  popup.largeWindow = largeWindow ? 1 : 0;
  int result = popup.DoModal();
  popup.largeWindow = 0;
  if (result == 1) opener.browser->Navigate(popup.page, popup.pageFromTitlePage);
}

void RunNestedMainWindow(CMainBrowserDlg& running, const NavigationRequest& request, const std::string& page) {
  CMainBrowserDlg nested(nullptr);
  nested.startPageFromTitle = request.fromTitlePage;
  nested.screenWidth = 800;
  // Left open by the rules: the nested window takes the running window's sizes.
  nested.screenHeight = running.screenHeight;
  nested.configuredWidth = running.configuredWidth;
  nested.configuredHeight = running.configuredHeight;
  nested.startPage = running.pageBaseDirectory + page;
  nested.rightButtonFlag = running.rightButtonFlag;
  nested.pageBaseDirectory = running.pageBaseDirectory;
  // Built like the launcher builds it, from a path that is already whole: it names no file,
  // so the nested window stays silent while the running window's music goes on.
  nested.backgroundMusicPath = running.pageBaseDirectory + "midi\\" + running.backgroundMusicPath;
  nested.DoModal();
}

}  // namespace

void CMainBrowserDlg::OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) {
  ShellContext& app = AppContext();
  // 1-2: the dispatch pointer and the two addresses.
  lastDispatch = &dispatch;
  const std::string asWritten = AsWrittenAddress(request.url);
  std::string work = UpperAscii(asWritten);
  Trace::Emit("dispatch", {{"window", "main"}, {"url", request.url}, {"title_page", request.fromTitlePage}});

  // 3: the background music follows the page.
  if (Contains(work, "JAVASCRIPT:SHOWMPG"))
    media->Pause();
  else if (musicOn)
    media->Run();

  // 4: a local page is compared by its path.
  if (StartsWith(work, "FILE:///")) work = FileUrlToLocalPath(work);

  // 5-10: commands that let the later steps run on the same address.
  if (StartsWith(work, "MTDW:")) {
    cancel = true;
    work = ReplaceAll(work, "MTDW://", "");
    // The request navigates with the rights of the page that raised the link.
    HWND target = app.plugins ? app.plugins->EventWindow() : 0;
    bool posted = CPluginEventWindow::PostNavigateForPage(target, work, request.fromTitlePage);
    TraceCommand("MTDW:", work,
                 posted ? "executed" : target ? "refused: request queue full" : "ignored: no plug-in event window");
  }
  if (StartsWith(work, "CHANGE")) {
    cancel = true;
    std::string arg = Tail(work, 7);
    arg = arg.substr(0, arg.find('.'));
    int mode = EqualsNoCase(arg, "English") ? 2 : EqualsNoCase(arg, "Chinese") ? 1 : 0;
    TraceCommand("CHANGE", arg, "executed");
    SwitchLanguage(mode);
  }
  if (StartsWith(work, "GOBACK")) {
    cancel = true;
    TraceCommand("GOBACK", "", "executed");
    GoBack();
  }
  if (StartsWith(work, "EXECUTE")) {
    cancel = true;
    std::string arg = Tail(work, 8);
    if (!request.fromTitlePage)
      TraceCommand("EXECUTE", arg, "refused: not a page of the title");
    else
      StartTitleFile(app.programFolder + arg, app.programFolder, "EXECUTE");
  }
  if (StartsWith(work, "GOPREPAGE")) {
    cancel = true;
    TraceCommand("GOPREPAGE", previousPagePath, "executed");
    GoPreviousPage();
  }
  if (StartsWith(work, "SAVEFILE:")) {
    cancel = true;
    if (!request.fromTitlePage) {
      TraceCommand("SAVEFILE:", "", "refused: not a page of the title");
    } else {
      TraceCommand("SAVEFILE:", "", "executed");
      SaveCurrentPage();
    }
  }

  // 11: plug-in protocols.
  std::string pluginName;
  if (app.plugins && app.plugins->FindPluginForUrl(work, pluginName)) {
    app.plugins->LoadPlugin(pluginName);
    app.plugins->PassComponentIdName(pluginName);
    std::int32_t action = 0;
    std::string result;
    app.plugins->CallProcessUrl(pluginName, work, &action, request.postData, result);
    TraceCommand("plugin", pluginName + " " + work, "action " + std::to_string(action));
    if (action == LUMO_ACTION_WRITE) {
      cancel = true;
      if (browser->HasDocument())
        app.plugins->NotifyAction(work, browser->GetTitle().value_or(""), request.postData);
      // The request keeps its own copy of the text until it has been written.
      app.plugins->PostWrite(std::move(result));
    } else if (action == LUMO_ACTION_NAVIGATE) {
      cancel = true;
      // The answer stands for the page that raised the address: it keeps that page's rights.
      browser->Navigate(result, request.fromTitlePage);
    } else if (action == LUMO_ACTION_SWALLOW) {
      cancel = true;
    }
  }

  // 12: leaving and the music; each ends the handler.
  if (WholeAddressIs(work, "QUIT:")) {
    TraceCommand("QUIT:", "", "executed");
    EndDialog(IDOK);
    return;
  }
  if (WholeAddressIs(work, "QESC:") || WholeAddressIs(work, "E-QESC:")) {
    cancel = true;
    TraceCommand(work.substr(0, 9), "", "executed");
    OnCancel();
    return;
  }
  if (StartsWith(work, "MIDITOGGLE:")) {
    cancel = true;
    if (musicOn == 1) {
      media->Pause();
      musicEnabled = musicOn = 0;
    } else {
      media->Run();
      musicEnabled = musicOn = 1;
    }
    TraceCommand("MIDITOGGLE:", "", "executed");
    UpdateMusicIndicator();
    return;
  }
  if (StartsWith(work, "BACKMUSIC:")) {
    cancel = true;
    sequencer.Stop();
    musicOn = 0;
    if (backgroundMusicPath.empty()) {
      backgroundMusicPath = pageBaseDirectory + Tail(asWritten, 10);
      media->SetFileName(backgroundMusicPath);
    }
    media->SetAutoStart(true);
    media->SetPlayCount(999);
    media->SetVolume(0);
    musicOn = 1;
    TraceCommand("BACKMUSIC:", Tail(asWritten, 10), "executed");
    return;
  }
  if (StartsWith(work, "MIDIPLAY:")) {
    cancel = true;
    media->Run();
    musicOn = 1;
    TraceCommand("MIDIPLAY:", "", "executed");
    return;
  }
  if (StartsWith(work, "MIDISTOP:")) {
    cancel = true;
    media->Stop();
    musicOn = 0;
    TraceCommand("MIDISTOP:", "", "executed");
    return;
  }
  if (StartsWith(work, "MIDIGOON:")) {
    cancel = true;
    sequencer.Play(true);
    musicOn = 1;
    TraceCommand("MIDIGOON:", "", "executed");
    return;
  }
  if (StartsWith(work, "MIDICLOSE:")) {
    cancel = true;
    sequencer.Stop();
    sequencer.Close();
    musicOn = 0;
    TraceCommand("MIDICLOSE:", "", "executed");
    return;
  }
  if (StartsWith(work, "RUNEXE:")) {
    cancel = true;
    // A command line: the program below the page base directory, then its arguments.
    const std::string commandLine = Tail(asWritten, 7);
    if (!request.fromTitlePage) {
      TraceCommand("RUNEXE:", commandLine, "refused: not a page of the title");
    } else {
      const TitleStart start =
          StartTitleCommand(pageBaseDirectory, commandLine, std::filesystem::temp_directory_path().string());
      Trace::Emit("command", {{"window", "main"}, {"keyword", "RUNEXE:"}, {"args", commandLine},
                              {"outcome", start.OutcomeText()}, {"as", start.How()}, {"file", start.file},
                              {"arguments", start.arguments}});
    }
    return;
  }

  // 13: windows.
  if (StartsWith(work, "POPUP:")) {
    cancel = true;
    LinkFields f = CutLinkFields(Tail(asWritten, 6), 2);
    if (MayOpenWindow("POPUP:", Tail(asWritten, 6))) {
      TraceCommand("POPUP:", Tail(asWritten, 6), "executed");
      RunPopup(*this, request, nullptr, this, pageBaseDirectory + f.page, f.numbers[0], f.numbers[1], 0, 0, true,
               false);
    }
    return;
  }
  if (StartsWith(work, "NEWWIN:")) {
    cancel = true;
    LinkFields f = CutLinkFields(Tail(asWritten, 7), 4, true);
    std::string page = (Contains(f.page, "%") || Contains(f.page, ":")) ? f.page : pageBaseDirectory + f.page;
    CMainBrowserDlg* first = app.firstMainWindow ? app.firstMainWindow() : nullptr;
    if (MayOpenWindow("NEWWIN:", Tail(asWritten, 7))) {
      TraceCommand("NEWWIN:", Tail(asWritten, 7), "executed");
      RunPopup(*this, request, this, first ? first : this, page, f.numbers[0], f.numbers[1], f.numbers[2],
               f.numbers[3], false, false);
    }
    return;
  }
  if (StartsWith(work, "NEWWIN2:")) {
    cancel = true;
    LinkFields f = CutLinkFields(Tail(asWritten, 8), 2);
    if (MayOpenWindow("NEWWIN2:", Tail(asWritten, 8))) {
      TraceCommand("NEWWIN2:", Tail(asWritten, 8), "executed");
      RunPopup(*this, request, nullptr, this, pageBaseDirectory + f.page, f.numbers[0], f.numbers[1], 0, 0, false,
               true);
    }
    return;
  }
  if (StartsWith(work, "RUNEXPLO:")) {
    cancel = true;
    std::string folder = work.substr(work.find(':') + 1);
    if (!request.fromTitlePage) {
      TraceCommand("RUNEXPLO:", folder, "refused: not a page of the title");
    } else {
      auto resolved = ResolvePath(folder);
      bool ok = Platform().Shell().ExploreFolder(resolved ? resolved->string() : folder);
      TraceCommand("RUNEXPLO:", folder, ok ? "executed" : "failed");
    }
  }
  if (StartsWith(work, "NEWMAIN:")) {
    cancel = true;
    if (MayOpenWindow("NEWMAIN:", Tail(asWritten, 8))) {
      TraceCommand("NEWMAIN:", Tail(asWritten, 8), "executed");
      RunNestedMainWindow(*this, request, Tail(asWritten, 8));
    }
    return;
  }

  // 14: ordinary addresses.
  if (Contains(work, "JAVASCRIPT:")) return;
  if (work.empty()) cancel = true;
  if (cancel) return;
  if (!request.fromTitlePage && IsLocalFileOutsideTitle(request.url, app.programFolder)) {
    cancel = true;
    Trace::Emit("page.refused",
                {{"window", "main"}, {"url", request.url}, {"reason", "a file of the disk for a page of the web"}});
    return;
  }
  // A media file plays in a window of its own; it is no page of this window.
  if (CMediaWindowDlg::PlayMediaLink(this, request)) {
    cancel = true;
    return;
  }
  if (request.newWindow) {
    // A page that asks for a window of its own is shown there: it is not this window's page.
    cancel = true;
    if (MayOpenWindow("new window", request.url)) {
      TraceCommand("new window", request.url, "executed");
      CPopupBrowserDlg::RunNewWindow(this, this, pageBaseDirectory, request);
    }
    return;
  }
  std::string title = ReadPageTitle(work, app.scratchDirectory);
  std::string relative = RelativePagePath(pageBaseDirectory, work);
  // A page of the disk is kept as the Windows shell kept it, with "\" between its folders:
  // plug-ins split the address they are given on it.
  if (StartsWithNoCase(request.url, "file:")) relative = ReplaceAll(relative, "/", "\\");
  if (IsChapterPageForPrevious(currentPagePath)) previousPagePath = currentPagePath;
  currentPagePath = relative;
  if (app.plugins) {
    app.plugins->NotifyAction(relative, title, nullptr);
    app.plugins->Status().SetCurrentResource(title, relative, nullptr);
  }
  Trace::Emit("page", {{"path", relative}, {"title", title}, {"previous", previousPagePath}});
}

}  // namespace lumo

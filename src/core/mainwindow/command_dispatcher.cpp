// The command-link dispatcher: the main window's BeforeNavigate2 handler. It classifies
// every address its browser is about to load, executes the command links it knows and
// cancels their navigation, offers addresses of plug-in protocols to the plug-in host, and
// records ordinary pages as the current page.
#include "mainwindow/command_dispatcher.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/file_system.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "lumo/plugin.h"
#include "mainwindow/link_fields.h"
#include "mainwindow/main_browser_dlg.h"
#include "mainwindow/page_origin.h"
#include "mainwindow/title_program.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_event_window.h"
#include "plugins/plugin_manager.h"
#include "shell/shell_context.h"
#include "windows/media_window_dlg.h"
#include "windows/popup_browser_dlg.h"
#include "windows/window_stack.h"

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

// What one navigation of the main window hands the handlers of its command links (see
// RunCommandTable).
// Its working address is upper-cased, a local page by its path.
struct MainCommandCall : CommandCall {
  CMainBrowserDlg& window;
  const NavigationRequest& request;
  std::string asWritten;  // the address as written, "$" turned into "#"

  CTitleSession& Session() const { return window.session; }
  CTitleMusic& Music() const { return window.session.music; }

  // Names of files and folders of the title and plug-in requests are read upper-cased, pages
  // and command lines as written; a keyword without argument traces none.
  std::string_view ArgumentSource(const CommandKeyword& c) const {
    switch (c.target) {
      case KeywordTarget::kNothing: return {};
      case KeywordTarget::kLanguage:
      case KeywordTarget::kProgramFile:
      case KeywordTarget::kFolder:
      case KeywordTarget::kPluginRequest: return work;
      default: return asWritten;
    }
  }
  bool Applies(const CommandKeyword&) const { return true; }
  std::string Refusal(const CommandKeyword& c) const {
    if (c.titlePagesOnly && !request.fromTitlePage) return "not a page of the title";
    if (c.opensWindow && !Windows().MayOpenWindow()) return "too many nested windows";
    return std::string();
  }
  void TraceRow(const CommandKeyword& c) const {
    std::vector<TraceField> fields{{"window", "main"},
                                   {"keyword", c.keyword},
                                   {"args", args},
                                   {"outcome", reason.empty() ? outcome : outcome + ": " + reason}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    Trace::Emit("command", fields);
  }
};

namespace {

void TraceCommand(std::string_view keyword, std::string_view args, std::string_view outcome) {
  Trace::Emit("command", {{"window", "main"}, {"keyword", keyword}, {"args", args}, {"outcome", outcome}});
}

// The popup a POPUP:, NEWWIN: or NEWWIN2: link asks for, run over the main window; what it
// hands back is shown in the main window.
void RunPopup(MainCommandCall& call, const PopupRequest& popup, CWnd* parent, CMainBrowserDlg* main) {
  CMainBrowserDlg& opener = call.window;
  if (auto handedBack = OpenPopup(popup, &opener, main, parent))
    opener.browser->Navigate(handedBack->page, handedBack->pageFromTitlePage);
}

// A popup request from a link's fields: width and height, then the page (below the page base).
PopupRequest LinkPopup(const MainCommandCall& call, const LinkFields& f, bool handBack, bool largeWindow) {
  PopupRequest popup;
  popup.pageBaseDirectory = call.Session().pageBaseDirectory;
  popup.page = popup.pageBaseDirectory + f.page;
  popup.width = f.numbers[0];
  popup.height = f.numbers[1];
  popup.handBack = handBack;
  popup.largeWindow = largeWindow;
  popup.openerFromTitlePage = call.request.fromTitlePage;
  return popup;
}

// 5-10: commands that let the later steps run on the same address.

void PluginRequest(MainCommandCall& call) {
  call.work = ReplaceAll(call.work, "MTDW://", "");
  call.args = call.work;
  // The request navigates with the rights of the page that raised the link.
  CPluginManager* plugins = AppContext().plugins;
  HWND target = plugins ? plugins->EventWindow() : 0;
  if (CPluginEventWindow::PostNavigateForPage(target, call.work, call.request.fromTitlePage)) return;
  call.outcome = target ? "refused" : "ignored";
  call.reason = target ? "request queue full" : "no plug-in event window";
}

void ChangeLanguage(MainCommandCall& call) {
  call.window.SwitchLanguage(EqualsNoCase(call.args, "English") ? 2 : EqualsNoCase(call.args, "Chinese") ? 1 : 0);
}

void GoBack(MainCommandCall& call) { call.window.GoBack(); }

// Starts a title file as what it holds says (a program, a script, a Windows program or a
// document).
void Execute(MainCommandCall& call) {
  const std::string& folder = AppContext().programFolder;
  const TitleStart start = StartTitleFile(folder + call.args, folder);
  call.args = folder + call.args;
  call.outcome = start.OutcomeText();
  call.extra = {{"as", start.How()}, {"file", start.file}};
}

void GoPreviousPage(MainCommandCall& call) { call.window.GoPreviousPage(); }

void SaveFile(MainCommandCall& call) { call.window.SaveCurrentPage(); }

// 11: plug-in protocols, offered every address.
void PluginProtocols(MainCommandCall& call) {
  CPluginManager* plugins = AppContext().plugins;
  std::string pluginName;
  if (!plugins || !plugins->FindPluginForUrl(call.work, pluginName)) return;
  const std::string& work = call.work;
  plugins->LoadPlugin(pluginName);
  plugins->PassComponentIdName(pluginName);
  std::int32_t action = LUMO_ACTION_NONE;
  std::string result;
  plugins->CallProcessUrl(pluginName, work, &action, call.request.postData, result);
  TraceCommand("plugin", pluginName + " " + work, "action " + std::to_string(action));
  CWebBrowser2& browser = *call.window.browser;
  if (action == LUMO_ACTION_WRITE) {
    call.cancel = true;
    if (browser.HasDocument()) plugins->NotifyAction(work, browser.GetTitle().value_or(""), call.request.postData);
    // The request keeps its own copy of the text until it has been written.
    plugins->PostWrite(std::move(result));
  } else if (action == LUMO_ACTION_NAVIGATE) {
    call.cancel = true;
    // The answer stands for the page that raised the address: it keeps that page's rights.
    browser.Navigate(result, call.request.fromTitlePage);
  } else if (action == LUMO_ACTION_SWALLOW) {
    call.cancel = true;
  }
}

// 12: leaving and the music; each ends the handler.

void Quit(MainCommandCall& call) { call.window.EndDialog(IDOK); }

void Leave(MainCommandCall& call) { call.window.OnCancel(); }

void MidiToggle(MainCommandCall& call) {
  call.Music().Toggle();
  call.window.UpdateMusicIndicator();
}

void BackMusic(MainCommandCall& call) { call.Music().BackgroundMusic(call.Session().pageBaseDirectory + call.args); }

void MidiPlay(MainCommandCall& call) { call.Music().Play(); }

void MidiStop(MainCommandCall& call) { call.Music().Stop(); }

void MidiGoOn(MainCommandCall& call) { call.Music().GoOn(); }

void MidiClose(MainCommandCall& call) { call.Music().Close(); }

// A command line: the program below the page base directory, then its arguments.
void RunExe(MainCommandCall& call) {
  const TitleStart start =
      StartTitleCommand(call.Session().pageBaseDirectory, call.args, std::filesystem::temp_directory_path().string());
  call.outcome = start.OutcomeText();
  call.extra = {{"as", start.How()}, {"file", start.file}, {"arguments", start.arguments}};
}

// 13: windows.

void Popup(MainCommandCall& call) {
  const LinkFields f = CutLinkFields(call.args, call.row->numbers);
  RunPopup(call, LinkPopup(call, f, true, false), nullptr, &call.window);
}

void NewWin(MainCommandCall& call) {
  const LinkFields f = CutLinkFields(call.args, call.row->numbers, true);
  PopupRequest popup = LinkPopup(call, f, false, false);
  // A page of the base directory, or an address as written.
  if (Contains(f.page, "%") || Contains(f.page, ":")) popup.page = f.page;
  popup.x = f.numbers[2];
  popup.y = f.numbers[3];
  CMainBrowserDlg* first = Windows().FirstMainWindow();
  RunPopup(call, popup, &call.window, first ? first : &call.window);
}

void NewWin2(MainCommandCall& call) {
  const LinkFields f = CutLinkFields(call.args, call.row->numbers);
  RunPopup(call, LinkPopup(call, f, false, true), nullptr, &call.window);
}

void RunExplo(MainCommandCall& call) {
  auto resolved = ResolvePath(call.args);
  if (!Platform().Shell().ExploreFolder(resolved ? resolved->string() : call.args)) call.outcome = "failed";
}

void NewMain(MainCommandCall& call) {
  CMainBrowserDlg& running = call.window;
  CTitleSession session;
  session.pageBaseDirectory = running.session.pageBaseDirectory;
  // Built like the launcher builds it, from a path that is already whole: it names no file,
  // so the nested window stays silent while the running window's music goes on.
  session.music.backgroundMusicPath =
      running.session.pageBaseDirectory + "midi\\" + running.session.music.backgroundMusicPath;
  CMainBrowserDlg nested(session, nullptr);
  nested.startPageFromTitle = call.request.fromTitlePage;
  nested.screenWidth = 800;
  // Left open by the rules: the nested window takes the running window's sizes.
  nested.screenHeight = running.screenHeight;
  nested.configuredWidth = running.configuredWidth;
  nested.configuredHeight = running.configuredHeight;
  nested.startPage = running.session.pageBaseDirectory + call.args;
  nested.rightButtonFlag = running.rightButtonFlag;
  nested.DoModal();
}

using K = KeywordMatch;
using T = KeywordTarget;

// The main window's command links, in the order the dispatcher tests them (steps 5 to 13).
constexpr CommandRow<MainCommandCall> kMainWindowCommands[] = {
    {{.keyword = "MTDW:", .target = T::kPluginRequest, .outcomeAfter = true}, &PluginRequest},
    {{.keyword = "CHANGE", .target = T::kLanguage, .skip = 1}, &ChangeLanguage},
    {{.keyword = "GOBACK"}, &GoBack},
    {{.keyword = "EXECUTE", .titlePagesOnly = true, .target = T::kProgramFile, .skip = 1, .outcomeAfter = true},
     &Execute},
    {{.keyword = "GOPREPAGE"}, &GoPreviousPage},
    {{.keyword = "SAVEFILE:", .titlePagesOnly = true}, &SaveFile},
    {{.keyword = {}, .match = K::kStep}, &PluginProtocols},
    {{.keyword = "QUIT:", .match = K::kWholeAddress, .endsDispatch = true, .cancels = false}, &Quit},
    {{.keyword = "QESC:", .match = K::kWholeAddress, .endsDispatch = true}, &Leave},
    {{.keyword = "E-QESC:", .match = K::kWholeAddress, .endsDispatch = true}, &Leave},
    {{.keyword = "MIDITOGGLE:", .endsDispatch = true}, &MidiToggle},
    {{.keyword = "BACKMUSIC:", .endsDispatch = true, .target = T::kPageBaseFile, .outcomeAfter = true}, &BackMusic},
    {{.keyword = "MIDIPLAY:", .endsDispatch = true, .outcomeAfter = true}, &MidiPlay},
    {{.keyword = "MIDISTOP:", .endsDispatch = true, .outcomeAfter = true}, &MidiStop},
    {{.keyword = "MIDIGOON:", .endsDispatch = true, .outcomeAfter = true}, &MidiGoOn},
    {{.keyword = "MIDICLOSE:", .endsDispatch = true, .outcomeAfter = true}, &MidiClose},
    {{.keyword = "RUNEXE:",
      .endsDispatch = true,
      .titlePagesOnly = true,
      .target = T::kPageBaseFile,
      .outcomeAfter = true},
     &RunExe},
    {{.keyword = "POPUP:", .endsDispatch = true, .target = T::kPage, .numbers = 2, .opensWindow = true}, &Popup},
    {{.keyword = "NEWWIN:", .endsDispatch = true, .target = T::kPageOrAddress, .numbers = 4, .opensWindow = true},
     &NewWin},
    {{.keyword = "NEWWIN2:", .endsDispatch = true, .target = T::kPage, .numbers = 2, .opensWindow = true}, &NewWin2},
    {{.keyword = "RUNEXPLO:", .titlePagesOnly = true, .target = T::kFolder, .outcomeAfter = true}, &RunExplo},
    {{.keyword = "NEWMAIN:", .endsDispatch = true, .target = T::kPage, .opensWindow = true}, &NewMain},
};

}  // namespace

std::span<const CommandRow<MainCommandCall>> MainWindowCommands() { return kMainWindowCommands; }

void CMainBrowserDlg::OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) {
  ShellContext& app = AppContext();
  // 1-2: the dispatch pointer and the two addresses.
  lastDispatch = &dispatch;
  const std::string asWritten = AsWrittenAddress(request.url);
  MainCommandCall call{{UpperAscii(asWritten), cancel}, *this, request, asWritten};
  std::string& work = call.work;
  Trace::Emit("dispatch", {{"window", "main"}, {"url", request.url}, {"title_page", request.fromTitlePage}});

  // 3: the background music follows the page.
  session.music.PageChanged(Contains(work, "JAVASCRIPT:SHOWMPG"));

  // 4: a local page is compared by its path.
  if (StartsWith(work, "FILE:///")) work = FileUrlToLocalPath(work);

  // 5-13: the command links.
  if (RunCommandTable(MainWindowCommands(), call)) return;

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
    if (!Windows().MayOpenWindow()) return TraceCommand("new window", request.url, "refused: too many nested windows");
    TraceCommand("new window", request.url, "executed");
    CPopupBrowserDlg::RunNewWindow(this, this, session.pageBaseDirectory, request);
    return;
  }
  std::string title = ReadPageTitle(work, app.scratchDirectory);
  std::string relative = RelativePagePath(session.pageBaseDirectory, work);
  // A page of the disk is kept as the Windows shell kept it, with "\" between its folders:
  // plug-ins split the address they are given on it.
  if (StartsWithNoCase(request.url, "file:")) relative = ReplaceAll(relative, "/", "\\");
  session.PageChanged(relative);
  if (app.plugins) {
    app.plugins->NotifyAction(relative, title, nullptr);
    app.plugins->Status().SetCurrentResource(title, relative, nullptr);
  }
  Trace::Emit("page", {{"path", relative}, {"title", title}, {"previous", session.previousPagePath}});
}

}  // namespace lumo

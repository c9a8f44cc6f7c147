/*
 * Follows a title the way the shell would and gathers what is broken in it into one report.
 * Checker first fixes the root folder, start.ini, the plug-ins and the page folders, then queues
 * the pages that the shell opens by name. Crawl takes visits off that queue; a page's references
 * pass from ScanOnePage through Reference to Address and Command, which record links and queue the
 * pages they open. Media files and uses of plug-ins are collected on the way and judged after the
 * crawl. Caches shared by the whole run keep a page or script from being parsed again in another
 * window.
 */
#include "check/title_checker.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "check/legacy_content.h"
#include "check/page_references.h"
#include "content/relative_path.h"
#include "framework/file_system.h"
#include "framework/profile.h"
#include "framework/text.h"
#include "framework/title_image.h"
#include "lumo/plugin.h"
#include "mainwindow/command_dispatcher.h"
#include "mainwindow/command_table.h"
#include "mainwindow/link_fields.h"
#include "mainwindow/named_pages.h"
#include "media/missing_plugin.h"
#include "plugins/plugin_registry.h"
#include "shell/launcher_dlg.h"
#include "windows/exit_browser_dlg.h"
#include "windows/popup_browser_dlg.h"

namespace lumo::check {

namespace {

// 16 MiB (16 * 1048576 = 16777216 bytes), the reading limit for pages, script files and style
// sheets alike.
constexpr size_t kPageReadLimit = size_t{16} << 20;
// Given to GetString as the default value. Getting it back means that the key is absent, which an
// empty default could not tell from an empty value.
constexpr const char* kMissingKey = "\x01";

// When plug-ins are probed, a library has to export all seven of these names to count as good; one
// absent name is enough to report it.
const char* const kPluginExports[] = {
    LUMO_EXPORT_INITIALIZE_COMPONENT, LUMO_EXPORT_ATTACH_EVENT_WINDOW,   LUMO_EXPORT_ATTACH_STATUS_ACCESS,
    LUMO_EXPORT_IS_COMPATIBLE,        LUMO_EXPORT_SET_COMPONENT_ID_NAME, LUMO_EXPORT_PROCESS_URL,
    LUMO_EXPORT_RECORD_ACTION,
};

// The comparison is exact, so the argument must already be lower case, as SchemeOf returns it.
// Addresses with these schemes are recorded as external and not looked for on the disk.
bool IsExternalScheme(std::string_view lowerScheme) {
  static const char* kExternal[] = {"http", "https", "ftp", "mailto", "news", "about", "data", "telnet"};
  for (const char* s : kExternal)
    if (lowerScheme == s) return true;
  return false;
}

// "abc:" at the front of an address: its scheme (lower case), or empty.
std::string SchemeOf(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon < 2) return std::string();  // "c:\..." is a drive
  for (size_t i = 0; i < colon; ++i) {
    char c = address[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::string();
  }
  return LowerAscii(address.substr(0, colon));
}

// Cuts at whichever of the two marks comes first: "a.htm?x#y" gives "a.htm" and "#top" gives an
// empty view. The result points into the argument, which has to outlive it.
std::string_view PathPart(std::string_view s) {
  size_t cut = s.find_first_of("?#");
  return cut == std::string_view::npos ? s : s.substr(0, cut);
}

// The closing slash is kept so that callers can append a file name directly. A path without a
// slash of either kind gives an empty string.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Accepts an optional sign and at least one digit, with blanks around them: " -12 " passes, while
// "", "-" and "12px" do not.
bool IsDigits(std::string_view s) {
  s = Trim(s).empty() ? std::string_view() : s;
  std::string t = Trim(s);
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// Where a GBK page holds bytes that are no GBK/GB18030 character: the byte offset, or npos.
size_t FirstInvalidGbk(std::string_view b) {
  // Walks from character to character and stops at the first one that does not fit. For the bytes
  // 41 B0 A1 B0 the index goes 0, 1, 3 and the result is 3, because the last lead byte has no
  // second byte.
  size_t i = 0;
  auto u = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
  while (i < b.size()) {
    unsigned char c = u(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // 0x80 and 0xFF cannot begin a character, which leaves 0x81 to 0xFE as lead bytes for the
    // tests below.
    if (c == 0x80 || c == 0xFF) return i;
    if (i + 1 >= b.size()) return i;
    unsigned char d = u(i + 1);
    // The second byte of a two-byte character; 0x7F is left out of the range.
    if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFE)) {
      i += 2;
      continue;
    }
    // The four-byte form of GB18030 alternates lead bytes and ASCII digits, as in 81 30 81 30. A
    // digit is no legal second byte of the two-byte form, so the two cannot be confused.
    if (d >= 0x30 && d <= 0x39 && i + 3 < b.size() && u(i + 2) >= 0x81 && u(i + 2) <= 0xFE && u(i + 3) >= 0x30 &&
        u(i + 3) <= 0x39) {
      i += 4;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

size_t FirstInvalidUtf8(std::string_view b) {
  size_t lo = 0, hi = b.size();
  if (IsValidUtf8(b)) return std::string_view::npos;
  // The shortest invalid prefix, found by halving (IsValidUtf8 has no position).
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (IsValidUtf8(b.substr(0, mid)))
      lo = mid;
    else
      hi = mid;
  }
  // A prefix cut inside a character is invalid too: step back to the character's start.
  size_t at = lo;
  while (at > 0 && (static_cast<unsigned char>(b[at]) & 0xC0) == 0x80) --at;
  return at;
}

int LineOfOffset(std::string_view b, size_t offset) {
  return 1 + static_cast<int>(std::count(b.begin(), b.begin() + std::min(offset, b.size()), '\n'));
}

// The charset a page declares in a <meta> of its first 4 KB (lower case), or empty.
std::string DeclaredCharset(std::string_view bytes) {
  // The lower-case copy lets the searches below ignore case, and it is also why the returned name
  // is lower case, which IsGbkName relies on.
  std::string head = LowerAscii(bytes.substr(0, std::min<size_t>(bytes.size(), 4096)));
  // Tags are tried in order until one gives a charset; a continue moves the search past the five
  // characters of "<meta" to the next tag.
  for (size_t pos = head.find("<meta"); pos != std::string::npos; pos = head.find("<meta", pos + 5)) {
    size_t close = head.find('>', pos);
    std::string tag = head.substr(pos, close == std::string::npos ? std::string::npos : close - pos);
    size_t at = tag.find("charset");
    if (at == std::string::npos) continue;
    // In content="text/html; charset=GB2312" the search for the equals sign starts at the word
    // charset, so the one after content is not taken. The value then runs to the closing quote and
    // gives gb2312.
    at = tag.find('=', at);
    if (at == std::string::npos) continue;
    ++at;
    while (at < tag.size() && (tag[at] == ' ' || tag[at] == '"' || tag[at] == '\'')) ++at;
    size_t end = at;
    while (end < tag.size() && tag[end] != '"' && tag[end] != '\'' && tag[end] != ' ' && tag[end] != ';' &&
           tag[end] != '/')
      ++end;
    return tag.substr(at, end - at);
  }
  return std::string();
}

bool IsGbkName(const std::string& cs) {
  return cs == "gbk" || cs == "gb2312" || cs == "gb18030" || cs == "x-gbk" || cs == "cp936" || cs == "euc-cn";
}

// A real file for what `path` names (a file of a disc image is taken out first). The image
// code keeps one list of what it took out, shared by the titles checked at the same time.
std::optional<std::filesystem::path> RealFile(const std::string& path) {
  // The lock is static, so one mutex serves all Checker objects in the process. It is held for the
  // whole call, so titles checked in parallel take their files out one after another.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return MaterializeTitleFile(path);
}

// Serves one title and one call of Run, which moves the report out of the object. The options are
// held by reference and must outlive the checker.
class Checker {
 public:
  Checker(const std::string& title, const CheckOptions& options) : options_(options) { report_.title = title; }

  TitleReport Run() {
    // A disc image is opened to the path code and its title folder found inside it.
    TitleSource source = OpenTitleSource(report_.title, /*asWorkingFolder=*/false);
    // Status 0 goes on with the folder that was found in the source and status 1 with the title
    // path as given. Any other status ends the check with the source's own error.
    if (source.status != 0 && source.status != 1) {
      report_.readable = false;
      report_.error = source.error;
      return std::move(report_);
    }
    const std::string folder = source.status == 0 ? source.folder : report_.title;
    auto resolved = ResolvePath(folder);
    auto listing = ListTitleFolder(folder);
    if (!resolved || !listing) {
      report_.readable = false;
      report_.error = resolved ? "not a title folder" : "no such file or folder";
      return std::move(report_);
    }
    root_ = resolved->string();
    // The closing slash is relied on throughout: names are appended to root_ directly, and Shown
    // compares it as a prefix. Without it "/t/ab" would pass for a file inside "/t/a".
    if (root_.empty() || root_.back() != '/') root_ += '/';
    // The order matters. start.ini decides the language division that ChoosePageBases asks for,
    // Crawl looks protocols up in the plug-in list, and the steps after Crawl read the marks,
    // media files and plug-in links that it leaves behind.
    ReadStartIni();
    ReadPlugins();
    ChoosePageBases();
    for (const std::string& base : bases_) AddNamedPages(base);
    Crawl();
    FindOrphans();
    ProbeMedia();
    CheckPluginProtocols();
    // A page shown in several windows is read once per window: keep each finding once.
    std::set<std::tuple<std::string, int, std::string, std::string, std::string>> seenLinks;
    // Duplicates are dropped only now, because erasing moves records while pluginLinks_ and
    // Command refer to links by position. The insert fails for a repeated key, so the first record
    // of each set of equals stays.
    std::erase_if(report_.links, [&](const LinkRecord& l) {
      return !seenLinks.insert({l.from, l.line, l.address, l.kind, l.target}).second;
    });
    std::set<std::tuple<std::string, int, std::string>> seenProblems;
    // The problem code is not part of the key: two problems with the same file, line and message
    // count as one.
    std::erase_if(report_.problems, [&](const Problem& p) {
      return !seenProblems.insert({p.file, p.line, p.message}).second;
    });
    // A member is not moved by a plain return, so without std::move the whole report would be
    // copied.
    return std::move(report_);
  }

 private:
  // One page in one window. The same page can be visited again in another window, because the
  // window decides which command table its links are read with.
  struct Visit {
    std::string page;  // absolute real path
    // A bit value: Crawl joins the windows of a page with a bitwise or.
    unsigned window;
    // An index into bases_, naming the folder in which the page's command links look for their
    // pages.
    size_t base;
    std::string mainPage;           // the main window's page under a popup (PLAYWAVE: is resolved against it)
    unsigned opener = kMainWindow;  // a hand-back popup's opener: where its links are run
  };

  void AddProblem(std::string code, const std::string& file, int line, std::string message) {
    report_.problems.push_back({std::move(code), Shown(file), line, std::move(message)});
  }

  // A path relative to the title folder when it is inside it.
  std::string Shown(const std::string& path) const {
    if (StartsWith(path, root_)) return path.substr(root_.size());
    return path;
  }

  // Failures are cached too, so a path is looked up on the disk once per run and a file that
  // appears meanwhile goes unnoticed. Normalising makes "a/../b.htm" and "b.htm" one path, which
  // the page index and the visited set need to recognise a page.
  std::optional<std::string> Resolve(const std::string& path) {
    auto it = resolveCache_.find(path);
    if (it != resolveCache_.end()) return it->second;
    auto r = ResolvePath(path);
    std::optional<std::string> out;
    if (r) out = r->lexically_normal().string();
    resolveCache_.emplace(path, out);
    return out;
  }

  bool IsFolder(const std::string& path) {
    auto r = Resolve(path);
    return r && ListTitleFolder(*r).has_value();
  }

  // start.ini: every key the shell reads, with the value it will use.
  void ReadStartIni() {
    const std::string ini = root_ + "start.ini";
    startIniPresent_ = Resolve(ini).has_value();
    // Read even when start.ini is absent, so that the report still lists each key with its
    // default.
    const CProfileFile file(ini);
    if (!startIniPresent_)
      AddProblem("start-ini-missing", "start.ini", 0, "start.ini is missing: every key takes its default");
    if (file.Refused())
      AddProblem("start-ini-too-large", "start.ini", 0, "start.ini is larger than 4 MB and is read as missing");
    // The fallback is kept as text for both sorts of key; for an integer key Atoi turns it into
    // the default given to GetInt.
    struct Key {
      const char *section, *key, *fallback;
      bool integer;
      const char* use;
    };
    static const Key kKeys[] = {
        {"STATUSNAME", "StatusName", "", false, "caption of the launcher window"},
        {"DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem", "0", true,
         "1: pages in chinese\\ and English\\ by system language"},
        {"MIDI", "filename", "", false, "background music in midi\\"},
        {"MAINWIN", "SizeX", "0", true, "width of the main window (0: laid out for the screen)"},
        {"MAINWIN", "SizeY", "0", true, "height of the main window (0: laid out for the screen)"},
        {"EXITWIN", "nSizeX", "0", true, "width of the exit window (0: 496)"},
        {"EXITWIN", "nSizeY", "0", true, "height of the exit window (0: 342)"},
        {"URL", "URL", "start.htm", false, "read, but the start page is always start.htm"},
        {"RBUTTOM", "RBUTTOM", "", false, "read, but the right button is always filtered"},
    };
    for (const Key& k : kKeys) {
      std::string raw = file.GetString(k.section, k.key, kMissingKey);
      StartIniValue v{k.section, k.key, "", raw == kMissingKey, k.use};
      // An integer key goes through GetInt, so the report shows the number read from the text, not
      // the text itself. The raw text appears only in the problem below.
      if (k.integer)
        v.value = std::to_string(file.GetInt(k.section, k.key, Atoi(k.fallback)));
      else
        v.value = v.isDefault ? k.fallback : raw;
      // A key that took its default is not tested, so only text that really stands in start.ini
      // can be reported here.
      if (!v.isDefault && k.integer && !IsDigits(raw))
        AddProblem(
            "start-ini-not-a-number", "start.ini", KeyLine(k.section, k.key),
            std::string("[") + k.section + "] " + k.key + "=" + raw + " is not a number; the shell reads " + v.value);
      report_.startIni.push_back(v);
    }
    division_ = LanguageDivisionOn(file.GetInt("DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem", 0));
    const std::string div = file.GetString("DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem", "0");
    // Text that is no number has been reported by the loop above, so only real numbers are tested
    // here: 2 is reported, 0 and 1 are not.
    if (IsDigits(div) && Atoi(div) != 0 && Atoi(div) != 1)
      AddProblem("start-ini-bad-value", "start.ini", KeyLine("DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem"),
                 "isDivsystem=" + div + " is neither 0 nor 1: no language division");
    music_ = file.GetString("MIDI", "filename", "");
    if (!music_.empty()) {
      const std::string path = root_ + "midi\\" + music_;
      if (!Resolve(path))
        AddProblem("missing-file", "start.ini", KeyLine("MIDI", "filename"),
                   "background music midi\\" + music_ + " does not exist");
      else
        mediaFiles_.emplace(*Resolve(path), "start.ini");
    }
    // 0 passes because it asks for a size laid out for the screen. -1 and 4097 are the first
    // values reported on either side.
    for (const char* key : {"SizeX", "SizeY"}) {
      int v = file.GetInt("MAINWIN", key, 0);
      if (v < 0 || v > 4096)
        AddProblem("bad-size", "start.ini", KeyLine("MAINWIN", key),
                   std::string("[MAINWIN] ") + key + "=" + std::to_string(v) + " is not a usable size");
    }
    CheckStartIniLines();
  }

  // The raw lines: what the reader cannot take for a section, a key, a comment or a blank.
  void CheckStartIniLines() {
    // The raw text is read a second time because the profile object is asked only for known keys,
    // and faults in other lines would not show there.
    auto text = ReadTitleTextFile(root_ + "start.ini", kMaxProfileBytes);
    if (!text) return;
    int line = 0;
    size_t at = 0;
    std::set<std::string> seen;
    std::string section;
    // The test includes the end of the text, so a file that ends in a newline gives one more,
    // empty line. For "a\n" the position goes 0, 2, 3 and the loop ends past the size of 2.
    while (at <= text->size()) {
      size_t nl = text->find('\n', at);
      std::string l = Trim(std::string_view(*text).substr(at, nl == std::string::npos ? std::string::npos : nl - at));
      ++line;
      at = nl == std::string::npos ? text->size() + 1 : nl + 1;
      lines_.push_back(l);
      if (l.empty() || l[0] == ';' || l[0] == '#') continue;
      if (l[0] == '[') {
        if (l.back() != ']') AddProblem("start-ini-malformed", "start.ini", line, "section line without \"]\": " + l);
        // The name is what stands between the brackets: in "[MIDI]" the closing bracket is at 5,
        // so 4 characters are taken from position 1. Without a closing bracket the whole rest of
        // the line becomes the name, and the keys below it still have a section.
        section = LowerAscii(Trim(l.substr(1, l.find(']') == std::string::npos ? std::string::npos : l.find(']') - 1)));
        continue;
      }
      size_t eq = l.find('=');
      if (eq == std::string::npos) {
        AddProblem("start-ini-malformed", "start.ini", line, "neither a section, a key nor a comment: " + l);
        continue;
      }
      if (section.empty()) {
        AddProblem("start-ini-malformed", "start.ini", line, "key outside any section (never read): " + l);
        continue;
      }
      // A newline joins section and key because neither can contain one, so two different pairs
      // cannot give the same string.
      std::string key = section + "\n" + LowerAscii(Trim(l.substr(0, eq)));
      if (!seen.insert(key).second)
        AddProblem("start-ini-duplicate", "start.ini", line, "key given again; the first one is used: " + l);
    }
  }

  // Gives the line, counted from 1, of the first such key inside its section, or 0 when there is
  // none. Each call reads start.ini again; it is called only to place a problem.
  int KeyLine(std::string_view section, std::string_view key) {
    auto text = ReadTitleTextFile(root_ + "start.ini", kMaxProfileBytes);
    if (!text) return 0;
    int line = 0;
    bool in = false;
    size_t at = 0;
    while (at < text->size()) {
      size_t nl = text->find('\n', at);
      std::string l = Trim(std::string_view(*text).substr(at, nl == std::string::npos ? std::string::npos : nl - at));
      ++line;
      at = nl == std::string::npos ? text->size() : nl + 1;
      // A section line switches the flag on or off, so a key of the same name in another section
      // is passed over. Without a closing bracket the count stays huge and substr takes the rest
      // of the line.
      if (!l.empty() && l[0] == '[') {
        in = EqualsNoCase(Trim(l.substr(1, l.find(']') - 1)), section);
      } else if (in && l.find('=') != std::string::npos && EqualsNoCase(Trim(l.substr(0, l.find('='))), key)) {
        return line;
      }
    }
    return 0;
  }

  // Fills bases_ with at least one folder, which Command needs because it indexes the list without
  // a test. Names are appended to a base without a separator, so each base has to end in one.
  void ChoosePageBases() {
    if (!division_) {
      bases_.push_back(root_);
      return;
    }
    for (const char* folder : {kChinesePageFolder, kEnglishPageFolder}) {
      std::string base = root_ + folder;
      if (IsFolder(base))
        bases_.push_back(base);
      else
        AddProblem("missing-folder", "start.ini", KeyLine("DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem"),
                   std::string("isDivsystem=1 but the page folder ") + folder + " does not exist");
    }
    // With the language division on but neither folder there, the crawl still goes on from the
    // title folder.
    if (bases_.empty()) bases_.push_back(root_);
  }

  // The base must already be in bases_, because its position there is stored in the visits. Pages
  // found under it are marked as opened by name and queued.
  void AddNamedPages(const std::string& base) {
    const size_t index = std::find(bases_.begin(), bases_.end(), base) - bases_.begin();
    // An absent page is a problem only when it is required; the optional ones are passed over
    // silently. The visit carries no main page, and later steps then use the page itself.
    auto named = [&](const std::string& name, unsigned window, bool required, const std::string& why) {
      auto found = Resolve(base + name);
      if (!found) {
        if (required)
          AddProblem("missing-page", Shown(base + name), 0,
                     "the shell opens " + Shown(base + name) + " (" + why + ") but it does not exist");
        return;
      }
      Page(*found).byName = true;
      queue_.push_back({*found, window, index, std::string()});
    };
    named(kStartPageName, kMainWindow, true, "start page");
    named(kFarewellPageName, kMainWindow, true, "farewell page after leaving");
    named("out.htm", kExitWindow, true, "exit window");
    named("out_C.htm", kExitWindow, false, "exit window of Chinese chapter pages");
    named("out_E.htm", kExitWindow, false, "exit window of English chapter pages");
    named("C_index.htm", kMainWindow, false, "GOBACK from a chapter");
    named("E_index.htm", kMainWindow, false, "GOBACK from a chapter");
    if (auto entries = ListTitleFolder(base)) {
      for (const TitleFolderEntry& e : *entries) {
        if (!e.folder) continue;
        named(e.name + "\\C_00.htm", kMainWindow, false, "GOBACK in the chapter");
        named(e.name + "\\E_00.htm", kMainWindow, false, "GOBACK in the chapter");
      }
    }
  }

  // Finds the record of a page or creates it. The reference points into a vector that a later call
  // may enlarge, so use it before asking for another page; the index stores positions for the same
  // reason.
  PageRecord& Page(const std::string& absolute) {
    auto it = pageIndex_.find(absolute);
    if (it != pageIndex_.end()) return report_.pages[it->second];
    pageIndex_.emplace(absolute, report_.pages.size());
    report_.pages.emplace_back();
    report_.pages.back().path = Shown(absolute);
    return report_.pages.back();
  }

  // Decodes a page as the shell serves it: a declared charset wins; otherwise UTF-8 when the
  // bytes are valid UTF-8, else GBK (the legacy code page).
  std::string Decode(const std::string& absolute, const std::string& bytes, std::string& encoding) {
    const std::string declared = DeclaredCharset(bytes);
    bool gbk;
    if (!declared.empty()) {
      gbk = IsGbkName(declared);
      encoding = (gbk ? "GBK" : "UTF-8") + std::string(" (declared ") + declared + ")";
    } else {
      // A byte order mark is cut off before the test. Bytes that are not valid UTF-8 make an
      // undeclared page GBK.
      gbk = !IsValidUtf8(StartsWith(bytes, "\xEF\xBB\xBF") ? std::string_view(bytes).substr(3) : bytes);
      bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      encoding = ascii ? "ASCII" : gbk ? "GBK (undeclared)" : "UTF-8 (undeclared)";
    }
    // The test runs on the bytes as they stand in the file, before any conversion, so the offset
    // and the byte value in the message can be found with a hex viewer.
    size_t bad = gbk ? FirstInvalidGbk(bytes) : FirstInvalidUtf8(bytes);
    if (bad != std::string::npos) {
      const int line = LineOfOffset(bytes, bad);
      // The search for the line's start begins one byte before the bad one. In the GBK bytes
      // "ab\ncd\xFF" the bad byte is at 5 and the newline at 2, so the column is 5 - 3 + 1 = 3.
      // Columns count bytes, not characters.
      const size_t lineStart = bytes.rfind('\n', bad == 0 ? 0 : bad - 1);
      const size_t column = bad - (lineStart == std::string::npos || bad == 0 ? 0 : lineStart + 1) + 1;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[bad]));
      AddProblem("invalid-text", absolute, line,
                 std::string("invalid ") + (gbk ? "GBK" : "UTF-8") + " byte 0x" + hex + " at column " +
                     std::to_string(column) + " (byte " + std::to_string(bad) + ")");
    }
    // Text declared as something other than GBK is passed on unchanged; undeclared text that is
    // not GBK still goes through DecodeLegacyText.
    if (!declared.empty() && !gbk) return bytes;
    return gbk ? GbkToUtf8(bytes) : DecodeLegacyText(bytes);
  }

  // A script file that cannot be read gives an empty scan, which is cached like any other. The
  // reference stays good while more scripts are added, since an unordered_map does not move its
  // elements.
  const PageScan& ScriptScan(const std::string& absolute) {
    auto it = scriptCache_.find(absolute);
    if (it != scriptCache_.end()) return it->second;
    PageScan scan;
    if (auto text = ReadTitleTextFile(absolute, kPageReadLimit)) ScanScript(*text, 1, scan);
    return scriptCache_.emplace(absolute, std::move(scan)).first->second;
  }

  void Crawl() {
    // Pages may link to each other in circles. The loop ends because there are finitely many
    // combinations of page, window, base and opener, and each is handled once.
    std::set<std::tuple<std::string, unsigned, size_t, unsigned>> done;
    while (!queue_.empty()) {
      Visit v = std::move(queue_.front());
      queue_.pop_front();
      if (!done.insert({v.page, v.window, v.base, v.opener}).second) continue;
      // The record is finished before ScanOnePage runs, which may add pages and so move it.
      PageRecord& record = Page(v.page);
      record.reached = true;
      record.windows |= v.window;
      // Movies and files that are no pages count as reached, but there is nothing in them to scan
      // for links.
      if (IsMovieFile(v.page) || !IsPageFile(v.page)) continue;
      ScanOnePage(v);
    }
  }

  // The bytes are read and parsed on the first visit only, and legacy content is reported then.
  // The references are gone through on each visit, because the same link can be a command in one
  // window and not in another.
  void ScanOnePage(const Visit& v) {
    auto cached = pageScans_.find(v.page);
    if (cached == pageScans_.end()) {
      auto bytes = ReadFileBytes(v.page, kPageReadLimit);
      if (!bytes) {
        AddProblem("unreadable", v.page, 0, "the page cannot be read");
        return;
      }
      std::string encoding;
      std::string text = Decode(v.page, *bytes, encoding);
      PageScan scan = ScanPage(text);
      Page(v.page).encoding = encoding;
      Page(v.page).title = scan.title;
      cached = pageScans_.emplace(v.page, std::move(scan)).first;
      LegacyOf(v.page, cached->second);
    }
    const PageScan& scan = cached->second;
    // The functions the page's scripts define, its own and those of its script files.
    std::set<std::string> functions(scan.definedFunctions.begin(), scan.definedFunctions.end());
    // All script files are gathered before the first link is judged, since a link may call a
    // function from a script that is named further down the page.
    for (const PageReference& r : scan.references) {
      if (r.kind != RefKind::kScript) continue;
      if (auto file = Resolve(FolderOf(v.page) + std::string(PathPart(PercentDecode(r.value))))) {
        const PageScan& s = ScriptScan(*file);
        functions.insert(s.definedFunctions.begin(), s.definedFunctions.end());
      }
    }
    for (const PageReference& r : scan.references) Reference(v, r, functions);
  }

  // The scan only lists what was found; whether it still works is decided by the verdict
  // functions, whose text goes into the report unchanged.
  void LegacyOf(const std::string& page, const PageScan& scan) {
    for (const ActiveXUse& x : scan.activeX) {
      ActiveXClass known = KnownActiveXClass(x.classId);
      std::string what =
          "ActiveX object " + x.classId + " (" +
          (known.name.empty() ? std::string("unknown") : known.name + (known.mediaPlayer ? ", a media player" : "")) +
          ")";
      Legacy(page, x.line, what, ActiveXVerdict(known));
    }
    for (int line : scan.vbscriptLines) Legacy(page, line, "VBScript", VbscriptVerdict());
    for (const ScriptCall& c : scan.ieCalls)
      Legacy(page, c.line, "Internet Explorer only: " + c.name, IeCallVerdict(c.name));
  }

  void Legacy(const std::string& file, int line, const std::string& what, const char* verdict) {
    report_.legacy.push_back({Shown(file), line, what, verdict});
    // The verdicts are compared as text, not as pointers. Each legacy finding is listed, but only
    // one with this verdict becomes a problem as well.
    if (std::string_view(verdict) == kWillNotWork) AddProblem("legacy", file, line, what + ": " + verdict);
  }

  // The reference points into the vector of links, so it must not be used after another link has
  // been added. Callers that need it for longer keep the position, as Command does.
  LinkRecord& Link(const Visit& v, const PageReference& r, std::string kind) {
    LinkRecord& link = report_.links.emplace_back();
    link.from = Shown(v.page);
    link.line = r.line;
    link.address = r.value;
    link.kind = std::move(kind);
    return link;
  }

  // A target that must exist: recorded, and reported when it does not.
  std::optional<std::string> Target(LinkRecord& link, const std::string& path, const std::string& what) {
    // When nothing is found, the target shows the path that was looked for, so the report tells
    // where the file was expected.
    auto found = Resolve(path);
    link.target = found ? Shown(*found) : Shown(path);
    link.exists = found.has_value();
    // The kind picks the problem code, so callers have to settle link.kind before they come here.
    if (!found)
      AddProblem(link.kind == "page" || link.kind == "command" ? "missing-page" : "missing-file", root_ + link.from,
                 link.line, what + " " + link.address + ": " + Shown(path) + " does not exist");
    return found;
  }

  // Links, frames, forms and addresses in script text can be commands and go to Address. The other
  // kinds name files, which are resolved against the folder of the page.
  void Reference(const Visit& v, const PageReference& r, const std::set<std::string>& functions) {
    switch (r.kind) {
      case RefKind::kLink:
      case RefKind::kFrame:
      case RefKind::kForm:
      case RefKind::kScriptLiteral: return Address(v, r, functions);
      case RefKind::kStyleSheet: {
        LinkRecord& link = Link(v, r, "style sheet");
        if (auto file = Local(link, v, r.value, "style sheet")) StyleSheet(*file);
        return;
      }
      case RefKind::kSound:
      case RefKind::kMovie:
      case RefKind::kObjectParam: {
        // Sounds, movies and object parameters on the network are recorded but not looked for, so
        // they do not reach the media probe either.
        if (!SchemeOf(r.value).empty() && IsExternalScheme(SchemeOf(r.value))) {
          Link(v, r, "external");
          return;
        }
        LinkRecord& link = Link(v, r,
                                r.kind == RefKind::kSound   ? "sound"
                                : r.kind == RefKind::kMovie ? "movie"
                                                            : "media parameter");
        auto file = Local(link, v, r.value, link.kind);
        if (!file) return;
        // Flash movies are inspected at once because their own links belong to this page and
        // window. Other media wait in mediaFiles_ for ProbeMedia, where emplace keeps the first
        // page that named the file.
        if (EndsWithSwf(*file))
          Movie(*file, v);
        else
          mediaFiles_.emplace(*file, Shown(v.page));
        return;
      }
      default: {
        if (!SchemeOf(r.value).empty()) {
          Link(v, r, "external");
          return;
        }
        const char* kind = r.kind == RefKind::kImage ? "image" : r.kind == RefKind::kScript ? "script" : "style url";
        LinkRecord& link = Link(v, r, kind);
        Local(link, v, r.value, kind);
        return;
      }
    }
  }

  // A relative address of a page resolved as the engine resolves it against the page's folder.
  std::optional<std::string> Local(LinkRecord& link, const Visit& v, const std::string& address,
                                   const std::string& what) {
    // For a page /t/a/p.htm in the title /t/, "b%20c.htm?x" becomes /t/a/b c.htm and "/img/x.gif"
    // becomes /t/img/x.gif: a leading slash means the title folder, not the root of the disk.
    std::string path = PercentDecode(PathPart(address));
    if (StartsWithNoCase(address, "file:")) return Target(link, FileUrlToLocalPath(address), what);
    if (path.empty()) return v.page;  // "#anchor" or "?query": the page itself
    if (path[0] == '/' || path[0] == '\\') return Target(link, root_ + path.substr(1), what);
    return Target(link, FolderOf(v.page) + path, what);
  }

  static bool EndsWithSwf(const std::string& file) {
    return file.size() >= 4 && EqualsNoCase(std::string_view(file).substr(file.size() - 4), ".swf");
  }

  // A Flash movie: its version and ActionScript, and its getURL addresses, which the shell
  // sees like links of the page that shows the movie.
  void Movie(const std::string& file, const Visit& v) {
    // A movie is read and listed once, however many pages show it. Its addresses are followed on
    // each call, because what they do depends on the window of the page around it.
    if (movies_.insert(file).second) {
      auto bytes = ReadFileBytes(file, 64u << 20);
      swf_[file] = InspectSwf(bytes ? *bytes : std::string());
      MediaRecord m;
      m.path = Shown(file);
      m.container = SwfDescription(swf_[file]);
      report_.media.push_back(std::move(m));
      Legacy(file, 0, SwfDescription(swf_[file]), SwfVerdict(swf_[file]));
    }
    const std::vector<std::string> urls = swf_[file].getUrls;
    for (const std::string& url : urls) Address(v, PageReference{RefKind::kLink, url, 0}, {});
  }

  // Addresses in a style sheet are relative to the sheet, not to the page using it, so the sheet
  // itself plays the page in the visit. Its window and base stay 0, since Local reads neither. The
  // set lets a shared sheet be checked once.
  void StyleSheet(const std::string& file) {
    if (!styleSheets_.insert(file).second) return;
    auto text = ReadTitleTextFile(file, kPageReadLimit);
    if (!text) return;
    Visit sheet{file, 0, 0, {}};
    for (const PageReference& r : StyleUrls(*text, 1)) {
      if (!SchemeOf(r.value).empty()) continue;
      LinkRecord& link = Link(sheet, r, "style url");
      Local(link, sheet, r.value, "style url");
    }
  }

  // Carries the surroundings of the opening page along. If main page m opens popup p and p opens
  // q, both visits keep m as the main page, against which their sounds are resolved.
  void Enqueue(const std::string& page, unsigned window, const Visit& from) {
    Visit next{page, window, from.base,
               window == kMainWindow   ? page
               : from.mainPage.empty() ? from.page
                                       : from.mainPage};
    // A hand-back popup lets its opener run its links, so the opener of the new page is the window
    // behind that popup, not the popup itself.
    next.opener = from.window == kHandBackPopup ? from.opener : from.window;
    queue_.push_back(std::move(next));
  }

  // The window's own table (the rows its handler runs) read for the keyword of a link.
  template <class Rows>
  const CommandKeyword* FindKeyword(const Rows& table, const std::string& work) {
    return FindCommand(table, work);
  }

  // Decides what an address does, in a fixed order: a command of the window, script code, an
  // address with a scheme, and last a file. Commands come first because many look like a scheme
  // and would otherwise be taken for an unknown protocol.
  void Address(const Visit& v, const PageReference& r, const std::set<std::string>& functions) {
    const std::string asWritten = AsWrittenAddress(r.value);
    std::string work = WorkingAddress(r.value);
    if (StartsWith(work, "FILE:///")) work = FileUrlToLocalPath(work);
    unsigned window = v.window;
    // A hand-back popup follows no link itself: its opener (the main window) runs it, except
    // for the popup's own command links.
    const CommandKeyword* row = nullptr;
    // Each window has its own table. A link in the exit window is not tried against the main
    // window's commands, so the same address can be a command in one window and an unknown one
    // here.
    if (window == kExitWindow) {
      row = FindKeyword(ExitWindowCommands(), work);
    } else if (window == kHandBackPopup || window == kPopupWindow) {
      row = FindKeyword(PopupCommands(), work);
      if (row && window == kHandBackPopup && row->notInHandBack) row = nullptr;
      // The link goes to the opener, and from here on it is treated as a link of that window: a
      // popup if the opener is one, otherwise the main window, whose table is tried next.
      if (!row && window == kHandBackPopup) {
        window = v.opener == kPopupWindow ? kPopupWindow : kMainWindow;
        if (window == kPopupWindow) row = FindKeyword(PopupCommands(), work);
      }
    }
    if (!row && window == kMainWindow) row = FindKeyword(MainWindowCommands(), work);
    const std::string kindPrefix = r.kind == RefKind::kFrame ? "frame " : r.kind == RefKind::kForm ? "form " : "";
    if (row) return Command(v, r, *row, asWritten, work, window);

    if (Contains(work, "JAVASCRIPT:")) return Javascript(v, r, functions);
    const std::string scheme = SchemeOf(r.value);
    if (StartsWithNoCase(r.value, "vbscript:")) {
      Link(v, r, "vbscript");
      return;
    }
    // A file address names something on the disk and goes on to the page lookup below.
    if (!scheme.empty() && scheme != "file") {
      if (IsExternalScheme(scheme)) {
        Link(v, r, "external");
        return;
      }
      std::string plugin;
      // Outside the main window a protocol cannot reach a plug-in, so the same address counts as
      // unknown there.
      if (!UrlScheme(work).empty() && (window == kMainWindow || window == kHandBackPopup)) {
        LinkRecord& link = Link(v, r, "plugin");
        link.keyword = UrlScheme(work);
        // The position of the link just added is filed under the plug-in's name, so that
        // CheckPluginProtocols can count what a broken plug-in affects.
        if (FindPluginForUrl(plugins_, work, plugin)) {
          link.detail = plugin;
          pluginLinks_[plugin].push_back(report_.links.size() - 1);
        } else {
          link.exists = false;
          AddProblem("unclaimed-protocol", v.page, r.line,
                     "no plug-in of Component\\AddIn.ini claims the protocol " + link.keyword + ": of " + r.value);
        }
        return;
      }
      LinkRecord& link = Link(v, r, "unknown");
      link.exists = false;
      AddProblem("unknown-command", v.page, r.line,
                 r.value + " is no command of the " + WindowName(window) + " and no address the engine can open");
      return;
    }
    // A string in a script is taken for a link only if it names a page file. Other strings are
    // left out without a record.
    if (r.kind == RefKind::kScriptLiteral && !IsPageFile(r.value)) return;
    LinkRecord& link = Link(v, r, kindPrefix.empty() ? "page" : kindPrefix + "page");
    if (r.kind == RefKind::kFrame) link.kind = "frame";
    if (r.kind == RefKind::kForm) link.kind = "form";
    auto target = Local(link, v, r.value, r.kind == RefKind::kScriptLiteral ? "script address" : "link");
    // An address such as "#top" leads back to the page itself and needs no new visit.
    if (target && *target != v.page)
      Enqueue(*target, window == kExitWindow ? kExitWindow : r.kind == RefKind::kFrame ? window : window, v);
  }

  static const char* WindowName(unsigned window) {
    return window == kExitWindow ? "exit window" : window == kMainWindow ? "main window" : "popup";
  }

  // Judges only a plain call of a named function. "javascript:go(1)" gives the name go followed by
  // a parenthesis and is looked up; "javascript:window.close()" has a dot and "javascript:x=1" has
  // no call, so both are recorded without a verdict.
  void Javascript(const Visit& v, const PageReference& r, const std::set<std::string>& functions) {
    LinkRecord& link = Link(v, r, "javascript");
    std::string code = Trim(r.value.substr(LowerAscii(r.value).find("javascript:") + 11));
    size_t end = 0;
    while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_' ||
                                 code[end] == '$' || code[end] == '.'))
      ++end;
    std::string name = code.substr(0, end);
    link.keyword = name;
    if (name.empty() || end >= code.size() || code[end] != '(' || name.find('.') != std::string::npos) return;
    // Functions the browser brings along, which no script of the page has to define.
    static const std::set<std::string> kBuiltins = {"void",     "alert", "confirm", "prompt",     "close",
                                                    "print",    "open",  "eval",    "setTimeout", "setInterval",
                                                    "parseInt", "focus", "blur"};
    if (kBuiltins.count(name) || functions.count(name)) {
      link.detail = "defined";
      return;
    }
    link.exists = false;
    link.detail = "not defined";
    AddProblem("undefined-function", v.page, r.line,
               r.value + " calls " + name + "(), which no script of the page defines");
  }

  // Checks the argument of a command and queues the page it opens. The window is the one that runs
  // the link, which for a hand-back popup is its opener rather than the window of the visit.
  void Command(const Visit& v, const PageReference& r, const CommandKeyword& row, const std::string& asWritten,
               const std::string& work, unsigned window) {
    LinkRecord& link = Link(v, r, "command");
    link.keyword = std::string(row.keyword);
    // The position is kept because following a nested link adds records, after which the reference
    // may point to freed memory.
    const size_t linkIndex = report_.links.size() - 1;
    const std::string& base = bases_[v.base];
    const std::string rest =
        asWritten.size() > row.keyword.size() ? asWritten.substr(row.keyword.size()) : std::string();
    auto problem = [&](const std::string& code, const std::string& message) {
      AddProblem(code, v.page, r.line, message);
    };
    if (row.match == KeywordMatch::kWholeAddress && work.size() > row.keyword.size() &&
        work.substr(0, 9) != row.keyword) {
      // Cannot happen: MatchesKeyword tested the same nine characters.
    }
    std::string page = rest;
    // Rows with numbers carry them before the page, separated by dots. The page is what remains
    // after they are cut off, and the detail shows the numbers as they were read.
    if (row.numbers > 0) {
      LinkFields f = CutLinkFields(rest, row.numbers, row.keyword == "NEWWIN:" && window == kMainWindow);
      page = f.page;
      std::string fields;
      for (int n : f.numbers) fields += std::to_string(n) + ".";
      link.detail = fields + page;
      // Width and height: the first two numbers, cut as the window cuts them.
      std::string_view text = rest;
      // With "640.x.a.htm" the first field is 640 and passes; the second is x, which is no number,
      // and is reported as the height. Zero and negative sizes are reported too, and a field that
      // is not there is empty and fails the same test.
      for (int i = 0; i < 2 && i < static_cast<int>(f.numbers.size()); ++i) {
        size_t dot = text.find('.');
        std::string_view field = text.substr(0, dot);
        if (!IsDigits(field) || f.numbers[i] <= 0)
          problem("bad-size", r.value + ": the " + (i == 0 ? "width" : "height") + " field \"" + std::string(field) +
                                  "\" reads as " + std::to_string(f.numbers[i]));
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
      }
    }
    auto require = [&](const std::string& path, const char* what) {
      return Target(report_.links[linkIndex], path, what);
    };
    switch (row.target) {
      case KeywordTarget::kPage:
      case KeywordTarget::kMainPage: {
        if (page.empty()) return problem("missing-page", r.value + " names no page");
        auto found = require(base + page, (std::string(row.keyword) + " page").c_str());
        // The window chosen here decides which command table the opened page's links will be read
        // with: POPUP: opens one that hands its links back, other page commands an ordinary popup
        // unless they lead to the main window.
        unsigned opens = row.target == KeywordTarget::kMainPage || row.keyword == "NEWMAIN:" ? kMainWindow
                         : row.keyword == "POPUP:"                                           ? kHandBackPopup
                                                                                             : kPopupWindow;
        if (found) Enqueue(*found, opens, v);
        return;
      }
      case KeywordTarget::kPageOrAddress: {
        // A percent sign or a colon marks an address rather than a page file. It is recorded as it
        // stands and not looked for.
        if (Contains(page, "%") || Contains(page, ":")) {
          report_.links[linkIndex].target = page;
          return;
        }
        if (auto found = require(base + page, "NEWWIN: page")) Enqueue(*found, kPopupWindow, v);
        return;
      }
      case KeywordTarget::kPopupLink: {
        // The first four characters are dropped and the rest is judged again as if the link stood
        // in the main window. Each such step shortens the address, so nested ones come to an end.
        PageReference inner{r.kind, r.value.substr(4), r.line};
        Visit asMain = v;
        asMain.window = kMainWindow;
        report_.links[linkIndex].detail = "run by the opener as " + inner.value;
        return Address(asMain, inner, {});
      }
      case KeywordTarget::kProgramFile: {
        const std::string arg = ArgumentOf(row, work);
        if (arg.empty()) return problem("missing-file", r.value + " names no file");
        // Program files are looked for from the title folder, not from the language folder that
        // holds the pages.
        require(root_ + arg, "EXECUTE file");
        return;
      }
      case KeywordTarget::kPageBaseFile: {
        // Music named in start.ini wins, so the file of this link is not even looked for.
        if (row.keyword == "BACKMUSIC:" && !music_.empty()) {
          report_.links[linkIndex].detail = "ignored: start.ini names the background music";
          return;
        }
        if (rest.empty()) return problem("missing-file", r.value + " names no file");
        auto found = require(base + rest, (std::string(row.keyword) + " file").c_str());
        if (found && row.keyword == "BACKMUSIC:") mediaFiles_.emplace(*found, Shown(v.page));
        return;
      }
      case KeywordTarget::kPageRelativeFile: {
        std::string file = rest;
        // A sound is relative to the page shown in the main window, even when the link stands in a
        // popup. A visit without a main page uses its own page.
        const std::string mainPage = v.mainPage.empty() ? v.page : v.mainPage;
        // The main window's current page as the dispatcher records it, against its base.
        std::string basePath = base;
        const std::string pagePath = RelativePagePath(basePath, mainPage);
        // The second argument is both input and result: it goes in as the link's argument and
        // comes back as the path to look for.
        ResolveRelativePath(base + pagePath, file);
        report_.links[linkIndex].detail = "resolved against " + Shown(mainPage);
        if (auto found = require(file, "PLAYWAVE: sound")) mediaFiles_.emplace(*found, Shown(v.page));
        return;
      }
      case KeywordTarget::kFolder: {
        const std::string folder = work.substr(work.find(':') + 1);
        // A path that is no folder goes through Target, so it is recorded and reported like any
        // other absent file. In the other branch Resolve surely has a value, because IsFolder has
        // just resolved the same path.
        if (!IsFolder(root_ + folder))
          require(root_ + folder + "/.", "RUNEXPLO: folder");
        else
          report_.links[linkIndex].target = Shown(*Resolve(root_ + folder));
        return;
      }
      case KeywordTarget::kLanguage: {
        const std::string arg = ArgumentOf(row, work);
        // An empty argument is accepted. Another word is reported, although the link still
        // switches the language.
        if (!arg.empty() && !EqualsNoCase(arg, "English") && !EqualsNoCase(arg, "Chinese"))
          problem("bad-argument", r.value + ": \"" + arg +
                                      "\" is neither English nor Chinese (the link switches to the other language)");
        return;
      }
      case KeywordTarget::kPluginRequest:
        // It is enough that the title has a plug-in; whether one of them understands the request
        // is not tested.
        if (plugins_.empty())
          problem("unclaimed-protocol", r.value + ": MTDW:// requests go to plug-ins, and the title has none");
        return;
      case KeywordTarget::kNothing: return;
    }
  }

  // Has to run after Crawl, or each page would count as an orphan. It walks the folders level by
  // level and reports page files that no visit reached.
  void FindOrphans() {
    // Records hold paths as Shown gives them, so the files found on the disk are turned into the
    // same form before the comparison.
    std::set<std::string> reached;
    for (const PageRecord& p : report_.pages)
      if (p.reached) reached.insert(p.path);
    std::deque<std::string> folders{root_};
    while (!folders.empty()) {
      std::string folder = folders.front();
      folders.pop_front();
      auto entries = ListTitleFolder(folder);
      if (!entries) continue;
      for (const TitleFolderEntry& e : *entries) {
        std::string path = folder + e.name;
        if (e.folder) {
          // Folders named Component are not entered, so pages that belong to plug-ins are not
          // reported.
          if (!EqualsNoCase(e.name, "Component")) folders.push_back(path + "/");
        } else if (IsPageFile(e.name) && !reached.count(Shown(path))) {
          report_.orphans.push_back(Shown(path));
          AddProblem("orphan", path, 0, "no page of the title leads to " + Shown(path));
        }
      }
    }
  }

  void ReadPlugins() {
    componentBase_ = root_ + "Component";
    bool refused = false;
    plugins_ = ReadPluginRegistry(componentBase_, &refused);
    if (refused)
      AddProblem("addin-too-large", "Component/AddIn.ini", 0, "AddIn.ini is larger than 4 MB and is read as missing");
    for (const PluginRecord& record : plugins_) {
      PluginCheck check;
      check.name = record.pluginName;
      check.file = record.dllFileName;
      check.protocols = record.protocolList;
      const std::string file = componentBase_ + "\\" + record.dllFileName;
      auto found = Resolve(file);
      if (!found) {
        check.kind = "missing";
        check.error = "Component\\" + record.dllFileName + " does not exist";
      } else {
        // The first few bytes are enough to tell a Linux library (0x7F, ELF) from a Windows one
        // (MZ).
        auto head = ReadFileBytes(*found, 64);
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the \x7F escape.
        if (head && StartsWith(*head,
                               "\x7F"
                               "ELF")) {
          check.kind = "linux library";
          // Without probing, a file is accepted on its first bytes alone.
          if (options_.probePlugins) {
            std::vector<std::string> exports(std::begin(kPluginExports), std::end(kPluginExports));
            // The loader needs a file on the disk, so a library inside a disc image is taken out
            // first. If that fails, the probe result is filled in by hand and the plug-in is
            // reported like one that does not load.
            auto real = RealFile(*found);
            LibraryProbeResult probe = real ? ProbeLibraryInChild(real->string(), exports)
                                            : LibraryProbeResult{false, {}, "cannot be taken out of the disc image"};
            if (!probe.loaded) {
              check.error = probe.error;
            } else {
              // The probe tells which names are present; the difference from the full list gives
              // the absent ones, and the plug-in is good only if none is left.
              for (const std::string& e : exports)
                if (std::find(probe.presentExports.begin(), probe.presentExports.end(), e) ==
                    probe.presentExports.end())
                  check.missingExports.push_back(e);
              check.ok = check.missingExports.empty();
              if (!check.ok) {
                std::string list;
                for (const std::string& e : check.missingExports) list += (list.empty() ? "" : ", ") + e;
                check.error = "lacks the exports " + list;
              }
            }
          } else {
            check.ok = true;
          }
        } else if (head && StartsWith(*head, "MZ")) {
          check.kind = "windows library";
          check.error = "a Windows library (PE file), which cannot be loaded here";
        } else {
          check.kind = "not a library";
          check.error = "neither a Linux shared library nor a Windows library";
        }
      }
      report_.plugins.push_back(std::move(check));
    }
  }

  // Runs after Crawl, because the message counts the links that were found for each plug-in.
  void CheckPluginProtocols() {
    for (const PluginCheck& check : report_.plugins) {
      if (check.ok) continue;
      std::string protocols;
      for (const std::string& p : check.protocols) protocols += (protocols.empty() ? "" : ", ") + p + ":";
      // The count comes first so that a plug-in without links does not get an empty entry through
      // the index operator.
      size_t uses = pluginLinks_.count(check.name) ? pluginLinks_[check.name].size() : 0;
      // A Linux library that failed its probe and a file that is no library at all share the last
      // code; the error text tells them apart.
      AddProblem(check.kind == "missing"           ? "missing-plugin"
                 : check.kind == "windows library" ? "windows-plugin"
                                                   : "broken-plugin",
                 "Component/AddIn.ini", 0,
                 "plug-in " + check.name + " (" + check.file + "): " + check.error +
                     (protocols.empty() ? std::string()
                                        : "; links of " + protocols + " will do nothing (" + std::to_string(uses) +
                                              " in the title)"));
    }
  }

  // Each file is probed once, in the order of its path, however many pages use it. Without a probe
  // the files are still listed, but not judged.
  void ProbeMedia() {
    for (const auto& [file, from] : mediaFiles_) {
      MediaRecord m;
      m.path = Shown(file);
      if (options_.mediaProbe) {
        auto real = RealFile(file);
        // If the file cannot be taken out of the image, the probe gets the original path and its
        // answer is reported.
        MediaProbeResult r = options_.mediaProbe->Probe(real ? real->string() : file);
        m.probed = true;
        m.playable = r.ok;
        m.container = r.container;
        m.audio = r.audio;
        m.video = r.video;
        m.durationSeconds = r.durationSeconds;
        m.error = r.error;
        for (const std::string& missing : r.missing) {
          m.missing += (m.missing.empty() ? "" : "; ") + missing;
          std::string package = DebianPackageForMissingPlugin(missing);
          // Several absent decoders can come from one package, so a package already in the list is
          // not added again.
          if (!package.empty() && !Contains(m.package, package)) m.package += (m.package.empty() ? "" : " ") + package;
        }
        // The message prefers the list of absent decoders, then the probe's own error, and falls
        // back to a general sentence when both are empty.
        if (!r.ok)
          AddProblem("undecodable-media", file, 0,
                     Shown(file) + ": " +
                         (m.missing.empty() ? (r.error.empty() ? std::string("cannot be played") : r.error)
                                            : "no installed plug-in decodes " + m.missing) +
                         (m.package.empty() ? std::string() : " (install " + m.package + ")"));
      }
      report_.media.push_back(std::move(m));
    }
  }

  const CheckOptions& options_;
  TitleReport report_;
  std::string root_, componentBase_, music_;
  bool startIniPresent_ = false, division_ = false;
  // The order of bases_ must not change once visits are queued, since they refer to it by index.
  std::vector<std::string> bases_, lines_;
  std::vector<PluginRecord> plugins_;
  std::deque<Visit> queue_;
  // Absolute path to position in report_.pages; positions stay right while the vector grows.
  std::unordered_map<std::string, size_t> pageIndex_;
  std::unordered_map<std::string, std::optional<std::string>> resolveCache_;
  // Keyed by absolute path. ScanOnePage and ScriptScan hold references to the values, so entries
  // must not be erased during the crawl.
  std::unordered_map<std::string, PageScan> pageScans_, scriptCache_;
  std::set<std::string> styleSheets_, movies_;
  std::map<std::string, SwfInfo> swf_;
  std::map<std::string, std::string> mediaFiles_;  // absolute path -> first file referring to it
  // Plug-in name to positions in report_.links, which hold only until Run removes the duplicates.
  std::map<std::string, std::vector<size_t>> pluginLinks_;
};

}  // namespace

// The temporary checker lives until Run has returned, so its reference to the caller's options
// stays good throughout.
TitleReport CheckTitle(const std::string& title, const CheckOptions& options) { return Checker(title, options).Run(); }

}  // namespace lumo::check

/*
 * Finds the folder with start.ini that a given path stands for, and checks that the title's first
 * page can be opened. FindTitleFolder goes from the plainest place to the widest: the folder
 * itself, the one autorun.inf points at, then a bounded search that must give a single answer.
 * TitleStartProblem reads the language division from start.ini, lets ChoosePageFolder pick the
 * page folder and tries start.htm there. Title folder strings end in a slash, because file names
 * are simply appended to them.
 */
#include "shell/title_folder.h"

#include <memory>
#include <vector>

#include "framework/autorun_inf.h"
#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/profile.h"
#include "framework/title_image.h"
#include "shell/launcher_dlg.h"

namespace lumo {

namespace {

constexpr size_t kAutorunLimit = 64 * 1024;
constexpr int kSearchDepth = 2;
constexpr size_t kSearchEntries = 4096;  // folders looked at below a folder given, at most

bool IsFolder(const std::string& path) {
  auto found = StatTitlePath(path);
  return found && found->folder;
}

bool HoldsStartIni(const std::string& folder) {
  auto found = StatTitlePath(folder + "start.ini");
  return found && found->file;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The folder autorun.inf's program lies in (or the folder it names), with its real letter case;
// "" when the file or its line is missing. `named` gets the program's path as written.
std::string AutorunFolder(const std::string& folder, std::string* named) {
  auto text = ReadFileBytes(folder + "autorun.inf", kAutorunLimit);
  if (!text) return std::string();
  auto segments = AutorunOpenSegments(*text);
  if (!segments) return std::string();
  std::string at = folder;
  // Filled before the walk, so the error message can name the program even when the walk fails.
  for (size_t i = 0; i < segments->size(); ++i) *named += (i ? "\\" : "") + (*segments)[i];
  // Goes down one segment at a time from the path found on disk. For "Bin\Start.exe" the first
  // step moves into Bin and the second meets a file, which ends the walk with Bin as the answer.
  // If the last segment is itself a folder, that folder is the answer.
  for (size_t i = 0; i < segments->size(); ++i) {
    auto found = StatTitlePath(at + (*segments)[i]);
    if (!found) {
      // The starter itself may be missing (a Windows program left out of a copy).
      if (i + 1 == segments->size()) break;
      // A missing folder on the way, unlike a missing last segment, leaves nothing to look in.
      return std::string();
    }
    if (!found->folder) break;
    at = WithSlash(found->path.string());
  }
  return at;
}

// Searches the folders below `folder`, not `folder` itself, which the caller has already tested. A
// folder with start.ini is recorded and not entered, so folders inside a title are not taken for
// further titles. Folders that cannot be listed are passed over.
void CollectTitleFolders(const std::string& folder, int depth, std::vector<std::string>& found, size_t& budget) {
  if (depth == 0) return;
  auto entries = ListTitleFolder(folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!entry.folder || budget == 0) continue;
    // The budget is shared by reference through the recursion, so it bounds the whole search and
    // not one level. At zero the remaining folders are skipped and what was found so far stands.
    --budget;
    const std::string child = folder + entry.name + "/";
    if (HoldsStartIni(child))
      found.push_back(child);
    else
      CollectTitleFolders(child, depth - 1, found, budget);
  }
}

}  // namespace

std::optional<std::string> FindTitleFolder(const std::string& given, std::string* error) {
  const std::string folder = WithSlash(given);
  if (HoldsStartIni(folder)) return folder;
  std::string named;
  const std::string autorun = AutorunFolder(folder, &named);
  // An empty result must not be tested: it would look for a bare "start.ini" outside the given
  // folder.
  if (!autorun.empty() && HoldsStartIni(autorun)) return autorun;
  std::vector<std::string> found;
  size_t budget = kSearchEntries;
  CollectTitleFolders(folder, kSearchDepth, found, budget);
  // Several titles are not guessed between; the reader has to choose.
  if (found.size() == 1) return found[0];
  if (error) {
    if (found.size() > 1) {
      // Shown relative to the given folder: below "/media/disc/" (12 characters), "/media/disc/a/"
      // appears as "a/".
      const std::string list =
          found[0].substr(folder.size()) + ", " + found[1].substr(folder.size()) + (found.size() > 2 ? ", ..." : "");
      *error = Trf("%s holds several titles (%s); give the folder of the one to show", {given, list});
    } else if (!named.empty()) {
      *error =
          Trf("%s is not a title folder: it has no start.ini, and the program its autorun.inf starts (%s) lies "
              "in no folder with one; give the folder that holds start.ini",
              {given, named});
    } else {
      *error =
          Trf("%s is not a title folder: it has no start.ini (nor autorun.inf naming one); give the folder that "
              "holds start.ini",
              {given});
    }
  }
  return std::nullopt;
}

std::string ChoosePageFolder(const std::string& folder, bool divisionOn, LANGID language) {
  if (!divisionOn) return folder;
  // For Chinese and English the folder is not checked here; if it is missing, TitleStartProblem
  // reports the missing start page.
  if (IsChineseLanguage(language)) return folder + kChinesePageFolder;
  if (IsEnglishLanguage(language)) return folder + kEnglishPageFolder;
  // Neither Chinese nor English: the English pages are the more widely read set.
  if (IsFolder(folder + "English")) return folder + kEnglishPageFolder;
  if (IsFolder(folder + "chinese")) return folder + kChinesePageFolder;
  return folder;
}

std::optional<std::string> TitleStartProblem(const std::string& titleFolder) {
  const std::string folder = WithSlash(titleFolder);
  auto readable = [](const std::string& path) -> std::optional<std::string> {
    auto found = StatTitlePath(path);
    if (!found || !found->file) return "missing";
    // A file can exist and still refuse to open, for instance without read permission, so opening
    // it is the test.
    if (!OpenTitleFileStream(path)) return "unreadable";
    return std::nullopt;
  };
  // Comes first because the language division is read from this file next, and that decides where
  // the start page lies.
  if (auto why = readable(folder + "start.ini")) {
    if (*why == "missing")
      return Trf("%s is missing: %s is not a title folder; give the folder that holds start.ini",
                 {folder + "start.ini", folder});
    return Trf("%s cannot be read; check its permissions (or copy the title from the disc again)",
               {StatTitlePath(folder + "start.ini")->path.string()});
  }
  const bool division =
      LanguageDivisionOn(GetPrivateProfileInt("DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem", 0, folder + "start.ini"));
  const std::string pages = ChoosePageFolder(folder, division, GetSystemDefaultLangID());
  const std::string start = pages + "start.htm";
  if (auto why = readable(start)) {
    // The language folder's name brings a backslash into the path; the reader is shown slashes.
    std::string shown = start;
    for (char& c : shown)
      if (c == '\\') c = '/';
    if (*why == "missing")
      return Trf(
          "%s is missing: the title's first page is not there; copy the whole title (or check the language "
          "folders chinese/ and English/)",
          {shown});
    return Trf("%s cannot be read; check its permissions", {StatTitlePath(start)->path.string()});
  }
  return std::nullopt;
}

}  // namespace lumo

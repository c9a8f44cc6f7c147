/*
 * Parses the options, gathers the titles, checks them on one or more threads and reports to the
 * console and, on request, to a JSON file and an HTML folder. Threads take title indexes from a
 * shared atomic counter and each fills the report slot of the same index, so output follows the
 * order of the titles and not the order in which checks finish. The extraction folder is set
 * before the first thread starts and dropped when the command returns. The exit status is the
 * worst one among the reports, and becomes 2 when the JSON file or the HTML index cannot be
 * written.
 */
#include "check/check_command.h"

#include <getopt.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "check/check_output.h"
#include "check/title_checker.h"
#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/text.h"

namespace lumo::check {

namespace {

void PrintCheckHelp() {
  const std::string help =
      Trf("Usage: lumo check [OPTIONS] TITLE...\n"
          "Check titles (folders or disc images) without showing them: start.ini, every page and\n"
          "link, command links, plug-ins, media files and legacy content.\n"
          "\n"
          "Options:\n"
          "  --json FILE              write the report as JSON (schema lumo-check, version %s)\n"
          "  --html DIR               write a self-contained HTML report with a map of each title\n"
          "  --recursive COLLECTION   check every title (folder with start.ini, or .iso) below COLLECTION\n"
          "  -j N                     check N titles at once (default: the number of cores)\n"
          "  --no-media               do not probe sound and movie files\n"
          "  --no-plugins             do not load plug-in libraries\n"
          "  --help                   show this help and exit\n"
          "\n"
          "Exit status: 0 nothing wrong, 1 problems found, 2 a title could not be read.\n",
          {std::to_string(kJsonSchemaVersion)});
  std::fputs(help.c_str(), stdout);
}

// Titles below a collection: every folder holding a start.ini, and every disc image.
void FindTitles(const std::string& folder, std::vector<std::string>& titles, int depth) {
  auto entries = ListTitleFolder(folder);
  // The collection itself is depth 0, so folders down to eight levels below it are searched. The
  // limit ends the recursion however deep the tree goes; a folder that cannot be listed is passed
  // over.
  if (!entries || depth > 8) return;
  // The whole folder is looked through for start.ini before any subfolder is entered. A title is
  // therefore one entry, and neither folders nor disc images inside it are reported as titles of
  // their own.
  for (const TitleFolderEntry& e : *entries)
    if (!e.folder && EqualsNoCase(e.name, "start.ini")) {
      titles.push_back(folder);
      return;
    }
  for (const TitleFolderEntry& e : *entries) {
    std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + e.name;
    if (e.folder)
      FindTitles(path, titles, depth + 1);
    else if (e.name.size() > 4 && EqualsNoCase(std::string_view(e.name).substr(e.name.size() - 4), ".iso"))
      titles.push_back(path);
  }
}

// A failed open leaves the stream in its failed state, the insertion then does nothing, and the
// answer is false; no separate test of the open is needed.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int RunCheckCommand(int argc, char** argv, const MediaProbeFactory& mediaProbe) {
  // Codes from 1000 up cannot collide with the character code that getopt_long returns for the
  // short option -j.
  enum { kJson = 1000, kHtml, kRecursive, kNoMedia, kNoPlugins, kHelp };
  static const option longOptions[] = {
      {"json", required_argument, nullptr, kJson},
      {"html", required_argument, nullptr, kHtml},
      {"recursive", required_argument, nullptr, kRecursive},
      {"no-media", no_argument, nullptr, kNoMedia},
      {"no-plugins", no_argument, nullptr, kNoPlugins},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  std::string jsonPath, htmlDir;
  std::vector<std::string> titles, collections;
  bool probeMedia = true, probePlugins = true;
  // hardware_concurrency may answer 0 when the number is not known; at least one job is needed.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  // Reading starts at argv[1], so argv[0] has to be a command word and is not taken as a title.
  optind = 0;  // restart getopt for this argument vector
  opterr = 0;
  int opt;
  // The leading "+" stops option reading at the first title: in "a.iso --json x" all three words
  // become titles. Options must come first.
  while ((opt = getopt_long(argc, argv, "+j:", longOptions, nullptr)) != -1) {
    switch (opt) {
      case kJson: jsonPath = optarg; break;
      case kHtml: htmlDir = optarg; break;
      case kRecursive: collections.push_back(optarg); break;
      case kNoMedia: probeMedia = false; break;
      case kNoPlugins: probePlugins = false; break;
      case kHelp: PrintCheckHelp(); return 0;
      case 'j': {
        int n = Atoi(optarg);
        if (n < 1) {
          std::fprintf(stderr, "lumo check: %s\n", Tr("-j needs a number of 1 or more"));
          return 2;
        }
        jobs = static_cast<unsigned>(n);
        break;
      }
      default:
        std::fprintf(stderr, "lumo check: %s\n",
                     Trf("wrong option '%s'\nTry 'lumo check --help'.", {argv[optind - 1]}).c_str());
        return 2;
    }
  }
  for (int i = optind; i < argc; ++i) titles.push_back(argv[i]);
  for (const std::string& c : collections) {
    size_t before = titles.size();
    FindTitles(c, titles, 0);
    if (titles.size() == before) std::fprintf(stderr, "lumo check: %s\n", Trf("no title below %s", {c}).c_str());
  }
  if (titles.empty()) {
    std::fprintf(stderr, "lumo check: %s\n", Tr("no title given\nTry 'lumo check --help'."));
    return 2;
  }

  // Files of disc images that must be real files to be probed (media, plug-in libraries) are
  // taken out into a private folder of the temporary directory, removed at the end.
  std::error_code ec;
  std::string extractTemplate = (std::filesystem::temp_directory_path(ec) / "lumo-check-XXXXXX").string();
  // mkdtemp fills in the X characters in place and returns a pointer into extractTemplate, which
  // must therefore outlive removeExtracted. On failure the pointer is null and checking goes on
  // with no extraction folder set.
  const char* extractFolder = mkdtemp(extractTemplate.data());
  if (extractFolder) SetTitleExtractionFolder(extractFolder);
  struct RemoveExtracted {
    const char* folder;
    ~RemoveExtracted() {
      SetTitleExtractionFolder("");
      std::error_code ignored;
      if (folder) std::filesystem::remove_all(folder, ignored);
    }
  } removeExtracted{extractFolder};

  // Sized once before the threads start: each worker writes only the elements whose index it drew,
  // so no lock is needed and nothing is reallocated under it.
  std::vector<TitleReport> reports(titles.size());
  std::atomic<size_t> next{0};
  // Each thread has its own probe, kept alive by this scope while options holds a bare pointer to
  // it. The factory itself is called from several threads at once. An empty factory or --no-media
  // leaves the pointer null.
  auto worker = [&] {
    std::unique_ptr<IMediaProbe> probe = probeMedia && mediaProbe ? mediaProbe() : nullptr;
    CheckOptions options;
    options.mediaProbe = probe.get();
    options.probePlugins = probePlugins;
    for (size_t i = next++; i < titles.size(); i = next++) reports[i] = CheckTitle(titles[i], options);
  };
  // No more threads than titles: 3 titles on 8 cores start 3 threads, and a single title runs on
  // the calling thread.
  jobs = std::min<unsigned>(jobs, static_cast<unsigned>(titles.size()));
  if (jobs <= 1) {
    worker();
  } else {
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; ++i) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
  }

  int status = 0;
  for (const TitleReport& r : reports) status = std::max(status, r.ExitStatus());
  if (reports.size() == 1) {
    WriteSummary(reports[0], std::cout);
  } else {
    for (const TitleReport& r : reports) std::cout << SummaryLine(r) << "\n";
  }
  std::cout.flush();
  if (!jsonPath.empty()) {
    const std::string json = ToJson(reports);
    if (jsonPath == "-") {
      std::cout << json;
    } else if (!WriteFile(jsonPath, json)) {
      std::fprintf(stderr, "lumo check: %s\n", Trf("cannot write %s", {jsonPath}).c_str());
      status = 2;
    }
  }
  if (!htmlDir.empty()) {
    std::error_code ec;
    // The error is not looked at here, because without the folder the write of index.html below
    // fails and is reported.
    std::filesystem::create_directories(htmlDir, ec);
    if (!WriteFile(htmlDir + "/index.html", HtmlReport(reports))) {
      std::fprintf(stderr, "lumo check: %s\n", Trf("cannot write %s", {htmlDir + "/index.html"}).c_str());
      status = 2;
    } else {
      // The number is the title's place in the reports, so an unreadable title leaves a gap: with
      // the second of three unreadable, map1.svg and map3.svg are written.
      for (size_t i = 0; i < reports.size(); ++i)
        if (reports[i].readable) WriteFile(htmlDir + "/map" + std::to_string(i + 1) + ".svg", MapSvg(reports[i]));
    }
  }
  return status;
}

}  // namespace lumo::check

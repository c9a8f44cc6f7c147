// Helpers of the plug-in host tests: a scratch title folder with a Component folder, the plug-in
// libraries built for the tests, a browser that logs what it is asked to do, and an event
// target for the plug-in event window.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "controls/web_browser.h"
#include "fake_platform.h"
#include "plugins/plugin_event_target.h"
#include "temp_dir.h"

namespace lumo::test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A library built by the test suite (tests/plugin_libs) or the sample plug-in.
inline fs::path TestPluginLibrary(const std::string& name) {
  return fs::path(LUMO_BINARY_DIR) / "tests" / "plugin_libs" / (name + ".so");
}
inline fs::path SamplePluginLibrary() { return fs::path(LUMO_BINARY_DIR) / "examples" / "plugins" / "demo_plugin.so"; }

// A title folder whose plug-in folder is spelled "component" on disk, while the host's base
// path is built the classic way, "<title>\Component".
class TitleWithComponents {
 public:
  fs::path Title() const { return scratch_.Path(); }
  fs::path Components() const { return scratch_.Path() / "component"; }
  std::string BasePath() const { return scratch_.Path().string() + "\\Component"; }
  void WriteRegistry(const std::string& utf8) const { WriteFile(Components() / "AddIn.ini", utf8); }
  // A copy under its own name: copies load as separate libraries with separate state.
  void InstallLibrary(const fs::path& built, const std::string& fileName) const {
    fs::create_directories(Components());
    fs::copy_file(built, Components() / fileName, fs::copy_options::overwrite_existing);
  }

 private:
  TempDir scratch_;
};

// A browser that writes every request it gets into one log, in order.
class RecordingBrowser : public test::StubBrowser {
 public:
  using CWebBrowser2::Navigate;
  void Navigate(const std::string& url, bool fromTitlePage) override {
    log.push_back((fromTitlePage ? "N " : "N(web) ") + url);
  }
  bool HasDocument() override { return hasDocument; }
  std::optional<std::string> GetTitle() override { return title; }
  bool Write(const std::string& text) override {
    log.push_back("W " + text);
    return true;
  }

  std::vector<std::string> log;
  bool hasDocument = true;
  std::string title = "Shown page";
};

class RecordingTarget : public IPluginEventTarget {
 public:
  CWebBrowser2* TargetBrowser() override { return browser; }
  void SetHighlightTerms(const std::vector<std::string>& terms) override {
    highlightCalls.push_back(terms);
    if (browser == &recording) recording.log.push_back("H " + std::to_string(terms.size()));
  }

  RecordingBrowser recording;
  CWebBrowser2* browser = &recording;
  std::vector<std::vector<std::string>> highlightCalls;
};

}  // namespace lumo::test

#include "mainwindow/page_saver.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "framework/file_system.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "mainwindow/shell_context.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_manager.h"

namespace fs = std::filesystem;

namespace lumo {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// `folder` and `name` joined by one "\" (none is added after a folder that ends with a
// separator, and an empty folder adds nothing).
std::string JoinTitlePath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && !IsSeparator(joined.back())) joined += '\\';
  joined += name;
  return joined;
}

// Copies the file `found` (the title path `source` on disk, if it exists), replacing an
// existing destination. Only plain files are copied, and never onto themselves.
bool CopyFound(const std::string& source, const std::optional<fs::path>& found, const fs::path& destination) {
  std::error_code ec;
  bool ok = found && fs::is_regular_file(*found, ec) &&
            fs::copy_file(*found, destination, fs::copy_options::overwrite_existing, ec);
  Trace::Emit("save.copy", {{"from", source}, {"to", destination.string()}, {"ok", ok}});
  return ok;
}

}  // namespace

std::string SaveDefaultName(std::string_view title) {
  std::string name = ReplaceAll(ReplaceAll(title, "<p>", ""), "</p>", "");
  // The title names a file, never a folder: a separator in it must not steer the dialog.
  std::replace_if(name.begin(), name.end(), IsSeparator, '_');
  return name;
}

std::string ChosenFolder(std::string_view chosenPath) {
  size_t separator = chosenPath.find_last_of("\\/");
  return separator == std::string_view::npos ? std::string() : std::string(chosenPath.substr(0, separator + 1));
}

SavePlan MakeSavePlan(std::string_view pageAddress, std::string_view pageBase, std::string_view chosenPath) {
  const std::string address = ReplaceAll(pageAddress, "/", "\\");
  const size_t firstSeparator = address.find('\\');
  const std::string chapter =
      firstSeparator == std::string::npos ? std::string() : address.substr(0, firstSeparator);
  const std::string chapterFolder = JoinTitlePath(pageBase, chapter);
  const bool absolute = !address.empty() && address[0] == '\\';

  SavePlan plan;
  plan.chosenFolder = ChosenFolder(chosenPath);
  // Destinations keep the separator of the chosen path.
  const char separator = plan.chosenFolder.empty() ? '/' : plan.chosenFolder.back();
  plan.files.push_back({absolute ? address : JoinTitlePath(pageBase, address), std::string(chosenPath)});
  for (const char* name : {"pagecontrol.js", "style.css"})
    plan.files.push_back({JoinTitlePath(chapterFolder, name), plan.chosenFolder + name});
  for (const char* name : {"images", "swf"})
    plan.folders.push_back({JoinTitlePath(chapterFolder, name), plan.chosenFolder + name + separator});
  return plan;
}

void ExecuteSavePlan(const SavePlan& plan) {
  for (const SaveCopy& copy : plan.files) CopyFound(copy.source, ResolvePath(copy.source), copy.destination);
  for (const SaveCopy& folder : plan.folders) {
    std::error_code ec;
    fs::create_directory(folder.destination, ec);
  }
  for (const SaveCopy& folder : plan.folders) {
    auto found = ResolvePath(folder.source);
    std::error_code ec;
    if (!found || !fs::is_directory(*found, ec)) {
      Trace::Emit("save.copy", {{"from", folder.source}, {"to", folder.destination}, {"ok", false}});
      continue;
    }
    for (fs::directory_iterator it(*found, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      CopyFound(JoinTitlePath(folder.source, name), it->path(), fs::path(folder.destination) / name);
    }
  }
}

void CMainBrowserDlg::SaveCurrentPage() {
  std::string address;
  std::string title;
  if (CPluginManager* plugins = AppContext().plugins) {
    address = plugins->Status().CurrentUrl();
    title = plugins->Status().CurrentTitle();
  } else {
    address = currentPagePath;
    if (browser) title = browser->GetTitle().value_or("");
  }

  SaveFileRequest request;
  request.defaultName = SaveDefaultName(title);
  request.defaultExtension = "htm";
  request.filterName = "网页文件 (*.htm)";
  request.filterPattern = "*.htm";
  request.confirmOverwrite = true;
  std::optional<std::string> chosen = Platform().SaveFileDialog(request);
  Trace::Emit("save.dialog", {{"name", request.defaultName}, {"chosen", chosen.value_or("")}});
  if (!chosen || chosen->empty()) return;

  // The page address is relative to the folder of the pages shown, which with the language
  // division is a folder of its own below the title folder.
  ExecuteSavePlan(MakeSavePlan(address, pageBaseDirectory, *chosen));
}

}  // namespace lumo

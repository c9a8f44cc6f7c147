// The main window's command-link dispatcher: its table of command links and the pieces that
// work on text alone; the handler itself is CMainBrowserDlg::OnBeforeNavigate2
// (command_dispatcher.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "content/title_address.h"
#include "mainwindow/command_table.h"

namespace lumo {

// What one navigation of the main window hands the handlers of its command links.
struct MainCommandCall;
// The main window's command links, one row per keyword in the order the dispatcher tests them.
std::span<const CommandRow<MainCommandCall>> MainWindowCommands();

// The address as written, with every "$" turned into "#".
std::string AsWrittenAddress(std::string_view url);
// The working address before the file-URL reduction: as written, upper-cased (ASCII only).
std::string WorkingAddress(std::string_view url);
// FileUrlToLocalPath (a file:/// address reduced to the local path it names) is
// content/title_address.h's.

// The lower-cased text between the first "<title>" and the first "</title>" of the page file
// that the working address names (its first megabyte is read); empty when it cannot be read or
// has no title. A page below `scratchDirectory` (the scratch directory's real path, matched in
// any letter case with either separator) is read through that real path.
std::string ReadPageTitle(std::string workingAddress, std::string_view scratchDirectory);

// The page's path relative to the page base directory (which is lower-cased in place): a
// lower-case copy of the working address with the base directory removed from its front.
// "\" and "/" count as the same separator in that comparison.
std::string RelativePagePath(std::string& pageBaseDirectory, std::string_view workingAddress);

// Whether leaving `currentPagePath` makes it the previous page: a chapter page (c_ or e_ in a
// sub-folder) or a chapter index.
bool IsChapterPageForPrevious(std::string_view currentPagePath);

}  // namespace lumo

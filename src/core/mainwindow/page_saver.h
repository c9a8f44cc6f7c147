// Saving the shown page for the reader: the page file goes where the reader chooses, with
// what its layout needs beside it (pagecontrol.js, style.css and the files of the chapter's
// images and swf folders). The copies are planned from plain strings first, so the plan can
// be checked without a disk, and then carried out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct SaveCopy {
  std::string source;       // a title path: either separator, found without regard to case
  std::string destination;  // where the copy goes, in the form the save dialog answered
  bool operator==(const SaveCopy&) const = default;
};

struct SavePlan {
  // The folder of the chosen file, ending with its separator.
  std::string chosenFolder;
  // Single files, in copy order: the page, pagecontrol.js, style.css.
  std::vector<SaveCopy> files;
  // Folders (images, then swf): the destination folder is created and every file of the
  // source folder is copied into it under its own name; sub-folders are not copied.
  std::vector<SaveCopy> folders;
};

// The file name offered by the save dialog: the page title without "<p>" and "</p>", with
// "/" and "\" turned into "_" (a title names a file, not a folder).
std::string SaveDefaultName(std::string_view title);

// The folder part of a chosen path, up to and with its last "/" or "\"; "" when it has none.
std::string ChosenFolder(std::string_view chosenPath);

// The copies for the page `pageAddress` (relative to `pageBase`, "/" or "\" separated, or an
// absolute path) saved as `chosenPath`. The chapter folder is the part of the address before
// its first separator; its pagecontrol.js, style.css, images and swf come along.
SavePlan MakeSavePlan(std::string_view pageAddress, std::string_view pageBase, std::string_view chosenPath);

// Carries the plan out. Every failure is silent (traced only): a missing source or an
// unwritable destination skips that copy and the others go on.
void ExecuteSavePlan(const SavePlan& plan);

}  // namespace lumo

// Saving the shown page for the reader: the page file goes where the reader chooses, with
// what its layout needs beside it (pagecontrol.js, style.css and the files of the chapter's
// images and swf folders). The copies are planned from plain strings first, so the plan can
// be checked without a disk, and then carried out.
#pragma once

#include <functional>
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

// What carrying out a plan came to.
struct SaveOutcome {
  enum class Status { kSaved, kDeclined, kFailed };
  Status status = Status::kSaved;
  // The files of the set that were already at the destination, as names relative to the
  // chosen folder ("lesson.htm", "images/a.gif"), in copy order.
  std::vector<std::string> existing;
  // What failed, for the reader (empty unless kFailed).
  std::string failure;
};

// Asked once, with the names of every file of the set already at the destination, before
// any of them is replaced; true replaces them.
using ConfirmReplace = std::function<bool(const std::vector<std::string>& existing)>;

// Carries the plan out as one step. A source that is missing (a chapter without swf) or is
// not a plain file is skipped, as is a file saved onto itself. Nothing at the destination
// is followed when it is a link: a link there is replaced by the copy, and a link where the
// images or swf folder goes fails the save. Every file is written to a temporary name in
// its folder and renamed into place only when all of them are written; on any failure what
// was written is removed, the files that were there before stay as they were, and the
// outcome says what failed.
SaveOutcome ExecuteSavePlan(const SavePlan& plan, const ConfirmReplace& confirmReplace);

// The folder the save dialog opens in: the title folder when the reader may write there,
// else "" (the user's documents folder). A title on a disc, on a read-only file system or in
// a folder without write permission is not offered.
std::string SaveInitialFolder(const std::string& titleFolder);

}  // namespace lumo

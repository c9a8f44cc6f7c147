// The scripts a view carries from document start, gathered into one script per world: the
// engine then runs two programs in a frame, not one for each of the shell's parts. Each part
// stays apart from the others: it runs in a try block of its own, so a part that throws does not
// keep the rest from running.
#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace lumo {

class PageScripts {
 public:
  // A part for the page's own world (page scripts see what it defines).
  void AddToPage(std::string_view code) { Append(page_, code); }
  // A part for the shell's isolated world (script_world.h).
  void AddToShellWorld(std::string_view code) { Append(shell_, code); }
  // Parts of the legacy layer, for either world: they run only in title pages that the markup
  // hint (the first part of each world, compat/markup_hint.js) does not find plain, static and
  // holding no legacy content. A plain page or a page of the web then runs none of their code,
  // not even the first lines with which each would find it has nothing to do.
  void AddLegacyToPage(std::string_view code) { Append(page_, code, true); }
  void AddLegacyToShellWorld(std::string_view code) { Append(shell_, code, true); }
  // Puts the gathered scripts into `content`: the shell's world's first.
  void InstallInto(WebKitUserContentManager* content) const;

  // `code` as a string literal, for a part to compile with an eval (taken at document start,
  // before a page's own scripts can change it) when a page first needs that code; the console
  // names it `name`. The engine parses a user script's code anew in every page, functions that
  // never run included: as text, code that few pages run costs the others a scan of a string.
  static std::string AsText(std::string_view code, std::string_view name);

  const std::string& Page() const { return page_; }
  const std::string& ShellWorld() const { return shell_; }

 private:
  static void Append(std::string& to, std::string_view code, bool legacy = false);
  std::string page_;
  std::string shell_;
};

}  // namespace lumo

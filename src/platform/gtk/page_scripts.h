// The scripts a view carries from document start, gathered into one script per world. The engine
// runs every user script of a frame as a program of its own, and each costs the page its own
// setting up, whatever it then does: the shell's dozen scripts cost a page without legacy content
// about a millisecond more as separate scripts than as two. Each part stays apart from the
// others: it runs in a try block of its own, so a part that throws does not keep the rest from
// running.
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
  // Puts the gathered scripts into `content`: the shell's world's first.
  void InstallInto(WebKitUserContentManager* content) const;

  const std::string& Page() const { return page_; }
  const std::string& ShellWorld() const { return shell_; }

 private:
  static void Append(std::string& to, std::string_view code);
  std::string page_;
  std::string shell_;
};

}  // namespace lumo

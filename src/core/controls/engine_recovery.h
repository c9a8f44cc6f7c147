// What the browser controls do when the engine's process that shows their pages ends: it
// crashed, ran out of memory, or the shell stopped it because its pages had stopped answering
// (a script that never returns, a plug-in emulator caught in a loop). Without this the reader
// is left with empty windows, or with pages that take no click, and cannot even leave.
//
// All the controls whose pages that process showed are decided on together. Their pages are
// loaded again, except that the page shown last before the end, the likeliest cause, is
// blamed: a page blamed a second time within kBlameMemoryUs is given up (its window is
// emptied; a popup closes) and the reader is told once, so a page that always hangs or
// crashes does not do so over and over. Times are microseconds of a monotonic clock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumo {

// A control's page when its process ended.
struct EnginePage {
  std::string url;           // the engine's address of the shown page; "" or about:… for none
  std::int64_t shownUs = 0;  // when that page was committed
};

enum class PageRecovery {
  kNone,    // nothing was shown: nothing to load
  kReload,  // load the page again (in a new process)
  kGiveUp,  // leave the window empty (a popup closes) and tell the reader
};

class CEngineRecovery {
 public:
  // How long a blamed page is remembered.
  static constexpr std::int64_t kBlameMemoryUs = 60'000'000;
  // How long a page may leave the engine or the shell unanswered (counted from the engine's
  // report, or from the reader's button or key that the shell asked the page about) before
  // the shell stops its process. A script that runs this long without letting the page take
  // input is taken as caught in a loop. Pages waiting for the reader (an alert box, a modal
  // dialog) are not counted.
  static constexpr std::int64_t kUnansweredUs = 7'000'000;

  // One answer per page, in order.
  std::vector<PageRecovery> ProcessEnded(const std::vector<EnginePage>& pages, std::int64_t nowUs);

 private:
  // Blamed pages and when.
  std::map<std::string, std::int64_t> blamed_;
};

// The process's record (UI thread).
CEngineRecovery& EngineRecovery();

// What the reader is told of a page given up (UTF-8, in the shell's language).
std::string PageGivenUpMessage(const std::string& page);

}  // namespace lumo

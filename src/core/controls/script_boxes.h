// The alert, confirm and prompt boxes of a page's script. A page caught showing them in a loop
// keeps the reader answering box after box, with no way to reach anything else of the title: a
// box asked for within kBackToBackUs of the answer to the previous one is back to back, and
// after kMostBackToBack of those in a row the page's further boxes are answered at once without
// being shown (an alert as closed, a confirm and a prompt as cancelled) until another page is
// shown. A reader answers a box and then does something before the next: such boxes are never
// back to back. Times are microseconds of a monotonic clock.
#pragma once

#include <cstdint>
#include <string>

namespace lumo {

class CScriptBoxes {
 public:
  static constexpr std::int64_t kBackToBackUs = 300'000;
  static constexpr int kMostBackToBack = 3;

  // Whether the box the page asks for now is shown (false: it is answered at once).
  bool Show(std::int64_t nowUs);
  // The box shown has been answered.
  void Answered(std::int64_t nowUs) { answeredUs_ = nowUs; }
  // Another page is shown.
  void PageShown() { *this = CScriptBoxes(); }

 private:
  std::int64_t answeredUs_ = -1;
  int backToBack_ = 0;
  bool skipping_ = false;
};

// The question asked before a page that wants to be asked (onbeforeunload) is left; `message`
// is what the page gave, when anything.
std::string LeavePageQuestion(const std::string& message);

}  // namespace lumo

// A page's alert, confirm and prompt boxes are shown, until the page shows them back to back in
// a loop: then they are answered at once until another page is shown.
#include "controls/script_boxes.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumo {
namespace {

constexpr std::int64_t kMs = 1000;

// Shows a box asked for `delayMs` after the previous answer, answered `readMs` later; answers
// whether each was shown.
std::vector<bool> Boxes(CScriptBoxes& boxes, const std::vector<std::int64_t>& delaysMs, std::int64_t readMs = 500) {
  std::vector<bool> shown;
  std::int64_t now = 1'000 * kMs;
  for (std::int64_t delay : delaysMs) {
    now += delay * kMs;
    shown.push_back(boxes.Show(now));
    if (shown.back()) {
      now += readMs * kMs;
      boxes.Answered(now);
    }
  }
  return shown;
}

TEST(ScriptBoxesTest, BoxesInALoopAreAnsweredAtOnceAfterThreeBackToBack) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> delaysMs;
    std::vector<bool> shown;
  };
  const std::vector<Case> cases = {
      {"a loop", {0, 1, 1, 1, 1, 1}, {true, true, true, true, false, false}},
      {"a reader between boxes", {0, 900, 2000, 400, 1500, 800}, {true, true, true, true, true, true}},
      {"a pause ends a run", {0, 1, 1, 1, 301, 1, 1, 1}, {true, true, true, true, true, true, true, true}},
      {"three in a row is no loop", {0, 1, 1, 1, 2000}, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptBoxes boxes;
    EXPECT_EQ(Boxes(boxes, c.delaysMs), c.shown);
  }
}

TEST(ScriptBoxesTest, AnotherPageShowsItsBoxesAgain) {
  CScriptBoxes boxes;
  Boxes(boxes, {0, 1, 1, 1, 1});
  EXPECT_EQ(Boxes(boxes, {5000}), std::vector<bool>{false}) << "skipped for the rest of the page";
  boxes.PageShown();
  EXPECT_EQ(Boxes(boxes, {0, 1}), (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace lumo

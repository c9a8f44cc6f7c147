// What the browser controls do when their engine's process ends: pages are loaded again, and
// the page shown last is given up when it was blamed already within a minute.
#include "controls/engine_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr const char kMain[] = "lumo-title:///title/index.htm";
constexpr const char kPopup[] = "lumo-title:///title/pop.htm";

using R = PageRecovery;

TEST(EngineRecoveryTest, PagesAreLoadedAgainAndNothingShownStaysSo) {
  CEngineRecovery recovery;
  EXPECT_EQ(recovery.ProcessEnded({{kMain, 1}, {"", 2}, {"about:blank", 3}}, 10 * kSecond),
            (std::vector<R>{R::kReload, R::kNone, R::kNone}));
  EXPECT_TRUE(recovery.ProcessEnded({}, 11 * kSecond).empty());
}

TEST(EngineRecoveryTest, ThePageShownLastIsGivenUpWhenItEndsTheProcessAgainWithinAMinute) {
  struct Case {
    const char* name;
    std::int64_t secondEnd;
    std::vector<EnginePage> second;
    std::vector<R> expected;
  };
  // The first end blames the popup, the page shown last.
  const std::vector<EnginePage> first = {{kMain, 1}, {kPopup, 5}};
  const std::vector<Case> cases = {
      {"the popup again", 40, {{kMain, 20}, {kPopup, 25}}, {R::kReload, R::kGiveUp}},
      // Only the page blamed now counts: the main page is loaded again however often.
      {"the main page newer", 40, {{kMain, 30}, {kPopup, 25}}, {R::kReload, R::kReload}},
      {"after a minute", 5 + 61, {{kMain, 20}, {kPopup, 25}}, {R::kReload, R::kReload}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEngineRecovery recovery;
    ASSERT_EQ(recovery.ProcessEnded(first, 5 * kSecond), (std::vector<R>{R::kReload, R::kReload}));
    EXPECT_EQ(recovery.ProcessEnded(c.second, c.secondEnd * kSecond), c.expected);
  }
}

TEST(EngineRecoveryTest, AGivenUpPageIsGivenUpAgainWhileItKeepsFailing) {
  CEngineRecovery recovery;
  recovery.ProcessEnded({{kMain, 1}}, 1 * kSecond);
  EXPECT_EQ(recovery.ProcessEnded({{kMain, 2}}, 30 * kSecond), std::vector<R>{R::kGiveUp});
  EXPECT_EQ(recovery.ProcessEnded({{kMain, 3}}, 80 * kSecond), std::vector<R>{R::kGiveUp});
  EXPECT_EQ(recovery.ProcessEnded({{kMain, 4}}, 200 * kSecond), std::vector<R>{R::kReload});
}

}  // namespace
}  // namespace lumo

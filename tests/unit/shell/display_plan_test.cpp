/*
 * Checks the three steps from a display setting to a picture on the screen. A choice is read from
 * option and setting text, the choice and the facts about the screen give a plan, and a 1024 x 768
 * stage is then fitted into whatever area there is. Except for a few single checks, the tests run
 * tables of cases through free functions that get all their input as arguments, so no window or
 * display is needed and the cases can stand in any order.
 */
#include "shell/display_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo::test {
namespace {

TEST(DisplayChoiceTest, OptionWinsOverSettingAndUnknownNamesAreIgnored) {
  // An empty option falls through to the setting, and an empty setting to kAuto. Case and
  // surrounding blanks don't count: "SWITCH" gives kSwitch and " Window " gives kWindow. An option
  // of "auto" is a real choice, so it beats the setting "window".
  struct Case {
    std::optional<std::string> option, setting;
    DisplayChoice expected;
  } cases[] = {
      {std::nullopt, std::nullopt, DisplayChoice::kAuto}, {std::nullopt, "scale", DisplayChoice::kScale},
      {"window", "scale", DisplayChoice::kWindow},        {"SWITCH", std::nullopt, DisplayChoice::kSwitch},
      {std::nullopt, " Window ", DisplayChoice::kWindow}, {std::nullopt, "stretch", DisplayChoice::kAuto},
      {"auto", "window", DisplayChoice::kAuto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.value_or("-") + " / " + c.setting.value_or("-"));
    EXPECT_EQ(ChooseDisplayChoice(c.option, c.setting), c.expected);
  }
  // The parser answers nullopt for a name it doesn't know, which keeps "unknown" apart from a real
  // "auto"; turning that into kAuto is left to ChooseDisplayChoice.
  EXPECT_EQ(ParseDisplayChoice("full"), std::nullopt);
  EXPECT_EQ(ParseDisplayChoice(""), std::nullopt);
  // Each name must parse back to its own choice, so a new choice needs both its name and its
  // parser entry.
  for (DisplayChoice choice :
       {DisplayChoice::kAuto, DisplayChoice::kSwitch, DisplayChoice::kScale, DisplayChoice::kWindow})
    EXPECT_EQ(ParseDisplayChoice(DisplayChoiceName(choice)), choice);
}

TEST(DisplayPlanTest, AutoSwitchesOnlyWhereNeededAndPossibleElseScales) {
  struct Case {
    const char* what;
    DisplayChoice choice;
    // Filled by position: screen size, whether a 1024 mode can be switched to, keep the screen,
    // Wayland. Trailing flags left out keep their defaults, so a new field belongs at the end or
    // these rows change meaning.
    DisplayFacts facts;
    DisplayPlan expected;
  } cases[] = {
      {"auto, 1024 wide", DisplayChoice::kAuto, {{1024, 768}, true}, DisplayPlan::kKeep},
      {"auto, 1024x600 needs no switch", DisplayChoice::kAuto, {{1024, 600}, false}, DisplayPlan::kKeep},
      {"auto, 1920 with a 1024 mode", DisplayChoice::kAuto, {{1920, 1080}, true}, DisplayPlan::kSwitch},
      {"auto, 1920 without one", DisplayChoice::kAuto, {{1920, 1080}, false}, DisplayPlan::kScale},
      {"auto, Wayland", DisplayChoice::kAuto, {{1920, 1080}, true, false, true}, DisplayPlan::kScale},
      {"auto, keep the screen", DisplayChoice::kAuto, {{800, 600}, false, true}, DisplayPlan::kKeep},
      {"switch, cannot: still a switch (the message)",
       DisplayChoice::kSwitch,
       {{1920, 1080}, false},
       DisplayPlan::kSwitch},
      {"switch, 1024 wide", DisplayChoice::kSwitch, {{1024, 768}, true}, DisplayPlan::kKeep},
      {"switch, keep the screen", DisplayChoice::kSwitch, {{800, 600}, true, true}, DisplayPlan::kKeep},
      {"switch, Wayland", DisplayChoice::kSwitch, {{1920, 1080}, false, false, true}, DisplayPlan::kScale},
      {"scale on a 1024 screen", DisplayChoice::kScale, {{1024, 768}, true}, DisplayPlan::kScale},
      {"scale, switchable", DisplayChoice::kScale, {{1920, 1080}, true}, DisplayPlan::kScale},
      {"window", DisplayChoice::kWindow, {{1920, 1080}, true}, DisplayPlan::kWindow},
      {"window, Wayland", DisplayChoice::kWindow, {{1920, 1080}, false, false, true}, DisplayPlan::kWindow},
  };
  // Only the width decides whether a switch is needed: 1024x600 is kept even with no mode to
  // switch to. At 1920x1080 without such a mode, auto scales, but an explicit switch stays a
  // switch so that the user sees it fail. On Wayland even the explicit switch becomes scaling.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlanDisplay(c.choice, c.facts), c.expected) << DisplayPlanName(PlanDisplay(c.choice, c.facts));
  }
}

TEST(StageFitTest, LargestFactorThatFitsAspectKeptCentred) {
  struct Case {
    // The factor is the smaller of width / 1024 and height / 768. For 1920x1080 these are 1.875
    // and 1.40625, so the stage is 1440 wide, and half of the 480 left over gives x = 240.
    Size area;
    double scale;
    Rect stage;
  } cases[] = {
      {{1920, 1080}, 1.40625, {240, 0, 1440, 1080}},
      {{1024, 768}, 1.0, {0, 0, 1024, 768}},
      {{3840, 2160}, 2.8125, {480, 0, 2880, 2160}},
      {{1280, 1024}, 1.25, {0, 32, 1280, 960}},  // taller than 4:3: black above and below
      {{800, 600}, 0.78125, {0, 0, 800, 600}},   // smaller screens shrink the stage
      {{2048, 768}, 1.0, {512, 0, 1024, 768}},
      {{1366, 768}, 1.0, {171, 0, 1024, 768}},
      {{960, 540}, 0.703125, {120, 0, 720, 540}},  // 1920x1080 at GDK_SCALE=2, in logical pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width) + "x" + std::to_string(c.area.height));
    StageFit fit = FitStage(c.area);
    // The factors in the table are exact binary fractions, such as 45/32 for 1.40625, so they
    // carry no rounding of their own.
    EXPECT_DOUBLE_EQ(fit.scale, c.scale);
    EXPECT_EQ(fit.stage, c.stage);
  }
  // No area (a window not yet sized): nothing is divided by zero.
  EXPECT_EQ(FitStage({0, 0}).stage, (Rect{0, 0, 0, 0}));
}

TEST(StageFitTest, StageRectanglesMapToTheScreenAndPointsBack) {
  const StageFit fit = FitStage({1920, 1080});
  // The main window over the whole stage, a 400x300 popup at (0, 0), the exit window centred.
  EXPECT_EQ(StageToArea(fit, {0, 0, 1024, 768}), (Rect{240, 0, 1440, 1080}));
  // The right edge lies at 240 + 562.5 and rounds up to 803, which leaves a width of 563.
  EXPECT_EQ(StageToArea(fit, {0, 0, 400, 304}), (Rect{240, 0, 563, 428}));
  // Edges are rounded, not sizes. The top is 299.53, so 300, and the bottom is 780.47, so 780,
  // which makes the height 480; rounding 342 * 1.40625 = 480.94 by itself would give 481.
  EXPECT_EQ(StageToArea(fit, {264, 213, 496, 342}), (Rect{611, 300, 698, 480}));
  // The browser control at (-2, -2), larger than its window.
  EXPECT_EQ(StageToArea(fit, {-2, -2, 1044, 762}), (Rect{237, -3, 1468, 1072}));
  // Touching rectangles keep touching after rounding.
  Rect left = StageToArea(fit, {0, 0, 333, 10}), right = StageToArea(fit, {333, 0, 333, 10});
  // The shared edge at 708.28 becomes 708 for both. The price is that equal widths may differ by a
  // pixel: 468 for the left one and 469 for the right one.
  EXPECT_EQ(left.x + left.width, right.x);
  // A pointer position on the screen names the stage pixel under it.
  EXPECT_EQ(AreaToStage(fit, 240, 0), (StagePoint{0, 0}));
  // The last screen pixel of the stage must stay inside it: 1439 / 1.40625 is 1023.29, so column
  // 1023 and not 1024.
  EXPECT_EQ(AreaToStage(fit, 240 + 1440 - 1, 1079), (StagePoint{1023, 767}));
  EXPECT_EQ(AreaToStage(fit, 240 + 141, 113), (StagePoint{100, 80}));
  // There and back must give the same pixel: x = 17 goes to 263.9, so 264, and 24 / 1.40625 =
  // 17.07 leads back to 17. The modulo keeps y within the 768 rows.
  for (int x : {0, 17, 512, 1023})
    EXPECT_EQ(AreaToStage(fit, StageToArea(fit, {x, x % 768, 1, 1}).x, StageToArea(fit, {x, x % 768, 1, 1}).y),
              (StagePoint{x, x % 768}));
}

}  // namespace
}  // namespace lumo::test

/*
 * Decides how the stage is shown and converts coordinates between the stage and the area showing
 * it. The wish is read from the option or the setting, and PlanDisplay weighs it against the facts
 * of the screen. FitStage then yields the factor and offset that StageToArea applies and
 * AreaToStage reverses. The functions keep no state.
 */
#include "shell/display_plan.h"

#include <algorithm>
#include <cmath>

#include "framework/text.h"

namespace lumo {

namespace {

struct ChoiceName {
  DisplayChoice choice;
  const char* name;
};
constexpr ChoiceName kChoiceNames[] = {
    {DisplayChoice::kAuto, "auto"},
    {DisplayChoice::kSwitch, "switch"},
    {DisplayChoice::kScale, "scale"},
    {DisplayChoice::kWindow, "window"},
};

std::string_view Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<DisplayChoice> ParseDisplayChoice(std::string_view text) {
  const std::string lower = LowerAscii(Trimmed(text));
  for (const ChoiceName& entry : kChoiceNames)
    if (lower == entry.name) return entry.choice;
  return std::nullopt;
}

const char* DisplayChoiceName(DisplayChoice choice) {
  for (const ChoiceName& entry : kChoiceNames)
    if (entry.choice == choice) return entry.name;
  return "auto";
}

DisplayChoice ChooseDisplayChoice(const std::optional<std::string>& option, const std::optional<std::string>& setting) {
  // An option that names no mode does not end the search: "big" with the setting "scale" gives
  // kScale.
  if (option)
    if (auto choice = ParseDisplayChoice(*option)) return *choice;
  if (setting)
    if (auto choice = ParseDisplayChoice(*setting)) return *choice;
  return DisplayChoice::kAuto;
}

const char* DisplayPlanName(DisplayPlan plan) {
  switch (plan) {
    case DisplayPlan::kKeep: return "keep";
    case DisplayPlan::kSwitch: return "switch";
    case DisplayPlan::kScale: return "scale";
    case DisplayPlan::kWindow: return "window";
  }
  return "keep";
}

DisplayPlan PlanDisplay(DisplayChoice choice, const DisplayFacts& facts) {
  // Only the width counts, so a 1024 x 600 screen needs no switch.
  const bool switchNeeded = facts.screen.width != kStageSize.width;
  switch (choice) {
    case DisplayChoice::kWindow: return DisplayPlan::kWindow;
    case DisplayChoice::kScale: return DisplayPlan::kScale;
    case DisplayChoice::kSwitch:
      // Tested before keepScreen: where windows cannot be placed, the stage is scaled even if the
      // screen is to be kept. canSwitch is not asked here, so the attempt is made and can report
      // its failure.
      if (facts.stageOnly) return DisplayPlan::kScale;
      if (!switchNeeded || facts.keepScreen) return DisplayPlan::kKeep;
      return DisplayPlan::kSwitch;
    case DisplayChoice::kAuto: break;
  }
  if (facts.stageOnly) return DisplayPlan::kScale;
  if (facts.keepScreen || !switchNeeded) return DisplayPlan::kKeep;
  return facts.canSwitch ? DisplayPlan::kSwitch : DisplayPlan::kScale;
}

StageFit FitStage(Size area, Size stage) {
  StageFit fit;
  // With an empty side there is no ratio to take. The factor stays 1.0, so AreaToStage can still
  // divide by it.
  if (area.width <= 0 || area.height <= 0 || stage.width <= 0 || stage.height <= 0) {
    fit.stage = {0, 0, std::max(area.width, 0), std::max(area.height, 0)};
    return fit;
  }
  // An area of 1920 x 1080 offers 1.875 and 1.40625. The smaller wins, giving a stage of 1440 x
  // 1080 at x 240, y 0.
  fit.scale = std::min(static_cast<double>(area.width) / stage.width, static_cast<double>(area.height) / stage.height);
  // The side that decides the factor fills the area exactly; the other is rounded.
  const int width = std::min(area.width, static_cast<int>(std::lround(stage.width * fit.scale)));
  const int height = std::min(area.height, static_cast<int>(std::lround(stage.height * fit.scale)));
  fit.stage = {(area.width - width) / 2, (area.height - height) / 2, width, height};
  return fit;
}

Rect StageToArea(const StageFit& fit, const Rect& r) {
  auto edge = [&](long long v) { return static_cast<int>(std::lround(static_cast<double>(v) * fit.scale)); };
  const int left = edge(r.x), top = edge(r.y);
  // The sum is made in 64 bits so that x + width cannot overflow. At factor 1.40625, two
  // neighbours one pixel wide get edges 0, 1 and 3, so they become 1 and 2 pixels wide with no
  // gap.
  const int right = edge(static_cast<long long>(r.x) + r.width), bottom = edge(static_cast<long long>(r.y) + r.height);
  return {fit.stage.x + left, fit.stage.y + top, right - left, bottom - top};
}

StagePoint AreaToStage(const StageFit& fit, int x, int y) {
  if (fit.scale <= 0) return {x, y};
  // Floor, not a cast alone, keeps points left of or above the stage negative: with the stage at x
  // 240 and factor 1.40625, x 239 gives -1, where truncation would give 0, a point on the stage.
  return {static_cast<int>(std::floor((x - fit.stage.x) / fit.scale)),
          static_cast<int>(std::floor((y - fit.stage.y) / fit.scale))};
}

}  // namespace lumo

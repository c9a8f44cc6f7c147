// How the title's 1024 x 768 stage meets today's screens. The rules compute in the stage's
// world (window placement, popup places, the exit window, the screen size a page reads); the
// display plan says whether the screen is switched to the stage's size, or the stage is
// enlarged into the screen or into an ordinary window, and the stage fit maps stage pixels to
// the pixels of the area that shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/win_types.h"

namespace lumo {

// The size the titles were made for.
inline constexpr Size kStageSize{1024, 768};

// What the reader asked for (--display, or the DisplayMode setting).
enum class DisplayChoice {
  kAuto,    // switch where the screen can be switched and a switch is needed, else scale
  kSwitch,  // switch the screen to 1024 x 768 (a message when that fails)
  kScale,   // leave the screen alone; the stage enlarged full screen, black around it
  kWindow,  // the stage in an ordinary resizable window, scaled inside it
};

// "auto", "switch", "scale" or "window" in any letter case; nullopt for anything else.
std::optional<DisplayChoice> ParseDisplayChoice(std::string_view text);
const char* DisplayChoiceName(DisplayChoice choice);

// The command line's value wins over the user's setting; a setting that names no mode is
// ignored. Neither given: auto.
DisplayChoice ChooseDisplayChoice(const std::optional<std::string>& option, const std::optional<std::string>& setting);

// What the launcher does with the screen.
enum class DisplayPlan {
  kKeep,    // nothing: the windows go on the screen as they are
  kSwitch,  // switch the screen to the stage's size
  kScale,   // the stage full screen, scaled
  kWindow,  // the stage in a window, scaled
};
const char* DisplayPlanName(DisplayPlan plan);

struct DisplayFacts {
  Size screen;              // the screen as measured before any change
  bool canSwitch = false;   // the screen offers the stage's size
  bool keepScreen = false;  // --keep-display-mode: never switch, never scale
  bool stageOnly = false;   // the desktop cannot place top-level windows (Wayland)
};

// The choice applied to the screen. A switch is needed when the screen is not 1024 wide (the
// rule of the launcher). Auto switches only where that is needed and possible, and scales
// otherwise; switch stays a switch (its failure message included) except where windows cannot
// be placed at all, where it scales.
DisplayPlan PlanDisplay(DisplayChoice choice, const DisplayFacts& facts);

// The stage inside an area: the largest factor that fits with the aspect kept, centred.
struct StageFit {
  double scale = 1.0;
  Rect stage;  // where the stage lies in the area, in the area's pixels

  bool operator==(const StageFit&) const = default;
};

StageFit FitStage(Size area, Size stage = kStageSize);

// A rectangle of the stage (a window, a control) in the area's pixels. Edges are rounded one by
// one, so that rectangles that touch on the stage touch on the screen.
Rect StageToArea(const StageFit& fit, const Rect& stageRect);
// A point of the area in stage pixels (pointer positions given back to the rules).
struct StagePoint {
  int x = 0;
  int y = 0;
  bool operator==(const StagePoint&) const = default;
};
StagePoint AreaToStage(const StageFit& fit, int x, int y);

}  // namespace lumo

#include "display_mode_xrandr.h"

namespace lumo {

namespace {

class XrandrDisplayMode : public IDisplayMode {
 public:
  std::optional<DisplayMode> Current() override { return std::nullopt; }
  bool Change(int, int) override { return false; }
  bool Restore(const DisplayMode&) override { return false; }
};

}  // namespace

IDisplayMode& XrandrDisplay() {
  static XrandrDisplayMode display;
  return display;
}

}  // namespace lumo

#include "display_mode_xrandr.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/platform.h"
#include "framework/trace.h"
#include "gtk_stage.h"
#include "gtk_window_host.h"
#include "shell/crash_guardian.h"

namespace lumo {

namespace {

// One CRTC's configuration and the screen size around it: everything needed to put a mode
// back exactly. Written into DisplayMode::token as numbers separated by ":".
struct CrtcState {
  RRCrtc crtc = 0;
  RRMode mode = 0;
  int x = 0, y = 0;
  Rotation rotation = RR_Rotate_0;
  int screenWidth = 0, screenHeight = 0;
  int screenWidthMm = 0, screenHeightMm = 0;

  std::string Token() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "crtc:%lu:%lu:%d:%d:%u:%d:%d:%d:%d", static_cast<unsigned long>(crtc),
                  static_cast<unsigned long>(mode), x, y, static_cast<unsigned>(rotation), screenWidth, screenHeight,
                  screenWidthMm, screenHeightMm);
    return buf;
  }
  static bool Parse(const std::string& token, CrtcState& s) {
    unsigned long crtc = 0, mode = 0;
    unsigned rotation = 0;
    int n = std::sscanf(token.c_str(), "crtc:%lu:%lu:%d:%d:%u:%d:%d:%d:%d", &crtc, &mode, &s.x, &s.y, &rotation,
                        &s.screenWidth, &s.screenHeight, &s.screenWidthMm, &s.screenHeightMm);
    s.crtc = crtc;
    s.mode = mode;
    s.rotation = static_cast<Rotation>(rotation);
    return n == 9 && crtc && mode && s.screenWidth > 0 && s.screenHeight > 0;
  }
};

bool Rotated(Rotation r) { return (r & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

double RefreshRate(const XRRModeInfo& m) {
  if (!m.hTotal || !m.vTotal) return 0;
  return static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * m.vTotal);
}

const XRRModeInfo* FindModeInfo(const XRRScreenResources* res, RRMode id) {
  for (int i = 0; i < res->nmode; ++i)
    if (res->modes[i].id == id) return &res->modes[i];
  return nullptr;
}

// The X connection of GTK's display when it is an X11 display; null under Wayland, without a
// display, or when the server has no RandR 1.2.
Display* RandrDisplay() {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return nullptr;
  Display* dpy = gdk_x11_display_get_xdisplay(gdk);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor)) return nullptr;
  if (major < 1 || (major == 1 && minor < 2)) return nullptr;
  return dpy;
}

// X errors inside RandR requests (a mode that vanished, a CRTC that refuses) must not end
// the program: GDK's trap turns them into a result.
class ErrorTrap {
 public:
  ErrorTrap() : display_(gdk_display_get_default()) { gdk_x11_display_error_trap_push(display_); }
  ~ErrorTrap() {
    if (display_) gdk_x11_display_error_trap_pop_ignored(display_);
  }
  bool Failed() {
    int error = gdk_x11_display_error_trap_pop(display_);
    display_ = nullptr;
    return error != 0;
  }

 private:
  GdkDisplay* display_;
};

class XrandrDisplayMode : public IDisplayMode {
 public:
  std::optional<DisplayMode> Current() override {
    Display* dpy = RandrDisplay();
    if (!dpy) return std::nullopt;
    ErrorTrap trap;
    auto state = ReadState(dpy);
    if (trap.Failed() || !state) return std::nullopt;
    return DisplayMode{state->screenWidth, state->screenHeight, state->Token()};
  }

  bool Change(int width, int height) override {
    Display* dpy = RandrDisplay();
    if (!dpy) {
      Trace::Emit("display.xrandr", {{"op", "change"}, {"error", "no X display with RandR 1.2"}});
      return false;
    }
    ErrorTrap trap;
    // The guardian learns the mode to go back to before anything is changed.
    if (auto before = ReadState(dpy)) {
      CCrashGuardian::DisplayChanged(before->Token());
      changedFrom_ = DisplayMode{before->screenWidth, before->screenHeight, before->Token()};
    }
    bool ok = ChangeMode(dpy, width, height);
    XSync(dpy, False);
    return !trap.Failed() && ok;
  }

  bool CanChange(int width, int height) override {
    Display* dpy = RandrDisplay();
    if (!dpy) return false;
    ErrorTrap trap;
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources* res = XRRGetScreenResources(dpy, root);
    if (!res) return false;
    bool found = false;
    if (auto state = ReadState(dpy, res)) found = FindMode(dpy, res, *state, width, height, 0) != 0;
    XRRFreeScreenResources(res);
    return !trap.Failed() && found;
  }

  // Wayland lets no program place its own top-level windows.
  bool CanPlaceWindows() override {
    GdkDisplay* gdk = gdk_display_get_default();
    return gdk && GDK_IS_X11_DISPLAY(gdk);
  }

  bool ShowStage(Size stage, bool windowed) override {
    CWnd* launcher = AppMainWindow();
    auto* root = launcher ? dynamic_cast<GtkWindowHost*>(launcher->Host()) : nullptr;
    return GtkStage::Begin(root, stage, windowed);
  }

  bool Restore(const DisplayMode& mode) override {
    CrtcState saved;
    if (!CrtcState::Parse(mode.token, saved)) return false;
    Display* dpy = RandrDisplay();
    if (!dpy) return false;
    ErrorTrap trap;
    bool ok = Apply(dpy, saved);
    XSync(dpy, False);
    ok = !trap.Failed() && ok;
    if (ok) CCrashGuardian::DisplayRestored();
    if (ok) changedFrom_.reset();
    return ok;
  }

  // Puts back the mode found before this process changed it, if it did.
  bool RestoreChanged() {
    if (!changedFrom_) return false;
    DisplayMode before = *changedFrom_;
    return Restore(before);
  }

  // Restores `saved` through a connection of its own (no GDK), for the guardian and for a
  // forced end while the UI thread may be busy.
  static bool RestoreOnOwnConnection(const std::string& token) {
    CrtcState saved;
    if (!CrtcState::Parse(token, saved)) return false;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    bool ok = false;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 2))) {
      static int errors;
      errors = 0;
      auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return ++errors, 0; });
      ok = Apply(dpy, saved);
      XSync(dpy, False);
      ok = ok && errors == 0;
      XSetErrorHandler(previous);
    }
    XCloseDisplay(dpy);
    return ok;
  }

 private:
  // The CRTC of the primary output, or of the first connected output that shows something.
  static std::optional<CrtcState> ReadState(Display* dpy, XRRScreenResources* res = nullptr) {
    Window root = DefaultRootWindow(dpy);
    bool own = res == nullptr;
    if (own) res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res) return std::nullopt;
    std::optional<CrtcState> state;
    RROutput primary = XRRGetOutputPrimary(dpy, root);
    std::vector<RROutput> order;
    if (primary) order.push_back(primary);
    for (int i = 0; i < res->noutput; ++i)
      if (res->outputs[i] != primary) order.push_back(res->outputs[i]);
    for (RROutput output : order) {
      XRROutputInfo* info = XRRGetOutputInfo(dpy, res, output);
      if (!info) continue;
      RRCrtc crtc = info->connection == RR_Connected ? info->crtc : 0;
      XRRFreeOutputInfo(info);
      if (!crtc) continue;
      XRRCrtcInfo* ci = XRRGetCrtcInfo(dpy, res, crtc);
      if (!ci) continue;
      if (ci->mode) {
        CrtcState s;
        s.crtc = crtc;
        s.mode = ci->mode;
        s.x = ci->x;
        s.y = ci->y;
        s.rotation = ci->rotation;
        XWindowAttributes attrs;
        XGetWindowAttributes(dpy, root, &attrs);
        s.screenWidth = attrs.width;
        s.screenHeight = attrs.height;
        int screen = DefaultScreen(dpy);
        // The physical size scales with the pixels, so the resolution stays what it was.
        s.screenWidthMm = DisplayWidthMM(dpy, screen) * attrs.width / std::max(1, DisplayWidth(dpy, screen));
        s.screenHeightMm = DisplayHeightMM(dpy, screen) * attrs.height / std::max(1, DisplayHeight(dpy, screen));
        state = s;
      }
      XRRFreeCrtcInfo(ci);
      if (state) break;
    }
    if (own) XRRFreeScreenResources(res);
    return state;
  }

  // The mode of width x height on the CRTC's outputs whose refresh rate is nearest `rate`; 0
  // when there is none.
  static RRMode FindMode(Display* dpy, XRRScreenResources* res, const CrtcState& state, int width, int height,
                         double rate) {
    XRRCrtcInfo* ci = XRRGetCrtcInfo(dpy, res, state.crtc);
    RRMode best = 0;
    double bestDistance = 0;
    for (int o = 0; ci && o < ci->noutput && !best; ++o) {
      XRROutputInfo* info = XRRGetOutputInfo(dpy, res, ci->outputs[o]);
      if (!info) continue;
      for (int m = 0; m < info->nmode; ++m) {
        const XRRModeInfo* mi = FindModeInfo(res, info->modes[m]);
        if (!mi) continue;
        int w = Rotated(state.rotation) ? mi->height : mi->width;
        int h = Rotated(state.rotation) ? mi->width : mi->height;
        if (w != width || h != height) continue;
        double distance = std::fabs(RefreshRate(*mi) - rate);
        if (!best || distance < bestDistance) best = mi->id, bestDistance = distance;
      }
      XRRFreeOutputInfo(info);
    }
    if (ci) XRRFreeCrtcInfo(ci);
    return best;
  }

  std::optional<DisplayMode> changedFrom_;

  bool ChangeMode(Display* dpy, int width, int height) {
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources* res = XRRGetScreenResources(dpy, root);
    if (!res) return false;
    bool ok = false;
    auto state = ReadState(dpy, res);
    if (state) {
      // Among the output's own modes of that size, the one whose refresh rate is nearest the
      // current one: only the size changes.
      const XRRModeInfo* currentInfo = FindModeInfo(res, state->mode);
      RRMode best = FindMode(dpy, res, *state, width, height, currentInfo ? RefreshRate(*currentInfo) : 60.0);
      if (!best) {
        Trace::Emit("display.xrandr",
                    {{"op", "change"}, {"error", "no such mode"}, {"width", width}, {"height", height}});
      } else {
        CrtcState target = *state;
        target.mode = best;
        target.x = 0;
        target.y = 0;
        target.screenWidth = width;
        target.screenHeight = height;
        // Other monitors keep their place: the screen still has to hold them.
        for (int c = 0; c < res->ncrtc; ++c) {
          if (res->crtcs[c] == state->crtc) continue;
          XRRCrtcInfo* other = XRRGetCrtcInfo(dpy, res, res->crtcs[c]);
          if (!other) continue;
          if (other->mode) {
            target.screenWidth = std::max(target.screenWidth, other->x + static_cast<int>(other->width));
            target.screenHeight = std::max(target.screenHeight, other->y + static_cast<int>(other->height));
          }
          XRRFreeCrtcInfo(other);
        }
        target.screenWidthMm = state->screenWidthMm * target.screenWidth / std::max(1, state->screenWidth);
        target.screenHeightMm = state->screenHeightMm * target.screenHeight / std::max(1, state->screenHeight);
        ok = Apply(dpy, target, res);
      }
    }
    XRRFreeScreenResources(res);
    return ok;
  }

  // Puts `s` on its CRTC: the screen first grows to hold both the old and the new picture,
  // the CRTC takes the mode, then the screen takes its final size.
  static bool Apply(Display* dpy, const CrtcState& s, XRRScreenResources* given = nullptr) {
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources* res = given ? given : XRRGetScreenResources(dpy, root);
    if (!res) return false;
    bool ok = false;
    XRRCrtcInfo* ci = XRRGetCrtcInfo(dpy, res, s.crtc);
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    XRRGetScreenSizeRange(dpy, root, &minW, &minH, &maxW, &maxH);
    if (ci && FindModeInfo(res, s.mode) && s.screenWidth <= maxW && s.screenHeight <= maxH) {
      XWindowAttributes attrs;
      XGetWindowAttributes(dpy, root, &attrs);
      XGrabServer(dpy);
      int growW = std::max(attrs.width, s.screenWidth), growH = std::max(attrs.height, s.screenHeight);
      if (growW != attrs.width || growH != attrs.height)
        XRRSetScreenSize(dpy, root, growW, growH, s.screenWidthMm, s.screenHeightMm);
      Status status =
          XRRSetCrtcConfig(dpy, res, s.crtc, CurrentTime, s.x, s.y, s.mode, s.rotation, ci->outputs, ci->noutput);
      ok = status == RRSetConfigSuccess;
      if (ok && (growW != s.screenWidth || growH != s.screenHeight))
        XRRSetScreenSize(dpy, root, s.screenWidth, s.screenHeight, s.screenWidthMm, s.screenHeightMm);
      XUngrabServer(dpy);
      Trace::Emit("display.xrandr", {{"op", "apply"},
                                     {"width", s.screenWidth},
                                     {"height", s.screenHeight},
                                     {"mode", static_cast<unsigned long>(s.mode)},
                                     {"ok", ok}});
    }
    if (ci) XRRFreeCrtcInfo(ci);
    if (!given) XRRFreeScreenResources(res);
    return ok;
  }
};

}  // namespace

bool RestoreChangedDisplayMode() { return static_cast<XrandrDisplayMode&>(XrandrDisplay()).RestoreChanged(); }

bool RestoreDisplayModeOnOwnConnection(const std::string& token) {
  return XrandrDisplayMode::RestoreOnOwnConnection(token);
}

IDisplayMode& XrandrDisplay() {
  static XrandrDisplayMode display;
  return display;
}

}  // namespace lumo

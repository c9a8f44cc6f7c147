// The stage's child views against real GTK windows (run under Xvfb): opening and closing a
// popup view over the main window's view repaints the popup's rectangle, not the whole stage
// window with the main window's page and the bars in it, nor the main window's view for the
// focus moving to the popup and back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "framework/window.h"
#include "gtk_stage.h"
#include "gtk_window_host.h"
#include "platform_test_support.h"

namespace lumo {

namespace test {
std::filesystem::path PlatformTestFolder() { return {}; }
}  // namespace test

namespace {

using test::Pump;
using test::Settle;

// The rectangles of the stage window that GTK repainted, in the window's pixels.
struct Repaints {
  std::vector<GdkRectangle> clips;
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    GdkRectangle clip;
    if (gdk_cairo_get_clip_rectangle(cr, &clip)) static_cast<Repaints*>(self)->clips.push_back(clip);
    return FALSE;
  }
  // Whether every repaint since the last Clear lay inside `area`.
  bool Within(const GdkRectangle& area) const {
    return std::all_of(clips.begin(), clips.end(), [&](const GdkRectangle& c) {
      return c.x >= area.x && c.y >= area.y && c.x + c.width <= area.x + area.width &&
             c.y + c.height <= area.y + area.height;
    });
  }
};

// A window of the stage with a plain drawing area as its control, counting its own draws.
struct View {
  CWnd wnd;
  std::unique_ptr<GtkWindowHost> host;
  GtkWidget* control = nullptr;
  int draws = 0;

  View(const Rect& rect, bool black = false) {
    WindowSpec spec;
    spec.className = "view";
    spec.size = {rect.width, rect.height};
    spec.black = black;
    spec.modal = true;
    host = std::make_unique<GtkWindowHost>(wnd, spec);
    host->SetWindowPos(rect);
    control = gtk_drawing_area_new();
    gtk_widget_set_can_focus(control, TRUE);  // as a browser view: the focus moves with the window shown
    g_signal_connect(control, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                       ++static_cast<View*>(self)->draws;
                       return FALSE;
                     }),
                     this);
    host->AttachControl(control);
  }
  ~View() {
    host->DetachControl(control);
    host.reset();
  }
};

std::string Describe(const std::vector<GdkRectangle>& clips) {
  std::string s;
  for (const GdkRectangle& c : clips)
    s += std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
         std::to_string(c.height) + "; ";
  return s;
}

TEST(Stage, PopupViewsRepaintOnlyTheirOwnRectangle) {
  CWnd launcher;
  WindowSpec rootSpec;
  rootSpec.className = "launcher";
  rootSpec.size = {1024, 768};
  rootSpec.black = true;
  rootSpec.modal = true;
  auto root = std::make_unique<GtkWindowHost>(launcher, rootSpec);
  root->ShowAndRaise();
  ASSERT_TRUE(GtkStage::Begin(root.get(), kStageSize, false));
  GtkStage& stage = *GtkStage::Active();

  {
    View main({0, 0, 1024, 740});
    main.host->ShowAndRaise();
    ASSERT_TRUE(Pump([&] { return main.draws > 0; }));
    Settle(200);

    Repaints repaints;
    g_signal_connect(stage.Container(), "draw", G_CALLBACK(Repaints::OnDraw), &repaints);
    const Rect popupRect{100, 80, 400, 300};
    const Rect area = StageToArea(stage.Fit(), popupRect);
    const GdkRectangle popupArea{area.x, area.y, area.width, area.height};
    // Three opens and closes: the first view of a popup and the ones kept after it.
    for (int open = 0; open < 3; ++open) {
      SCOPED_TRACE("open " + std::to_string(open));
      repaints.clips.clear();
      const int mainDraws = main.draws;
      auto popup = std::make_unique<View>(popupRect);
      popup->host->ShowAndRaise();
      ASSERT_TRUE(Pump([&] { return popup->draws > 0; }));
      Settle(100);
      EXPECT_FALSE(repaints.clips.empty());
      EXPECT_TRUE(repaints.Within(popupArea)) << Describe(repaints.clips);
      EXPECT_EQ(stage.KeyTarget(), popup->host.get());
      EXPECT_TRUE(gtk_widget_has_focus(popup->control));

      repaints.clips.clear();
      popup.reset();
      // The main window's page comes back where the popup was, and only there.
      ASSERT_TRUE(Pump([&] { return !repaints.clips.empty(); }));
      Settle(100);
      EXPECT_TRUE(repaints.Within(popupArea)) << Describe(repaints.clips);
      EXPECT_GT(main.draws, mainDraws);
      EXPECT_EQ(stage.KeyTarget(), main.host.get());
      EXPECT_TRUE(gtk_widget_has_focus(main.control));
    }
  }
  root.reset();
  EXPECT_EQ(GtkStage::Active(), nullptr);
}

}  // namespace
}  // namespace lumo

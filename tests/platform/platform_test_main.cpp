// The main of the platform test programs: GTK and the real platform under the private X
// server, every test, then the test program's own title folder removed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "framework/platform.h"
#include "gtk_platform.h"

namespace lumo::test {
// The folder the test program wrote its title into; defined by each test program.
std::filesystem::path PlatformTestFolder();
}  // namespace lumo::test

int main(int argc, char** argv) {
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);  // no session bus for dconf
  gtk_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  lumo::GtkPlatform platform;
  lumo::SetPlatform(&platform);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(lumo::test::PlatformTestFolder(), ec);
  lumo::SetPlatform(nullptr);
  return result;
}

/*
 * Checks which key presses the shell keeps for itself and how the volume they control behaves.
 * ShellKeyAction turns a key and its modifiers into an action, or into nothing when the key is
 * left to the page or the dialogs. The volume is one object shared by the whole process, so its
 * test resets it before and after use.
 */
#include "shell/shell_keys.h"

#include <gtest/gtest.h>

#include "framework/win_types.h"
#include "media/shell_volume.h"

namespace lumo::test {
namespace {

// Modifiers have to match exactly: Alt+Enter is taken, Alt+Shift+Enter is not. The plus key is the
// exception and may have Shift as well, since many keyboard layouts need Shift to type a plus. The
// volume and snapshot keys are taken without modifiers.
TEST(ShellKeysTest, OnlyTheShellsCombinationsAreTakenFromThePage) {
  struct Case {
    unsigned vk, modifiers;
    std::optional<ShellAction> expected;
  } cases[] = {
      {VK_RETURN, kModAlt, ShellAction::kToggleFullScreen},
      {VK_RETURN, 0, std::nullopt},  // Enter stays the dialogs' OK
      {VK_RETURN, kModAlt | kModShift, std::nullopt},
      {'M', kModCtrl | kModAlt, ShellAction::kToggleMute},
      {'M', 0, std::nullopt},        // typing in a page's field
      {'M', kModAlt, std::nullopt},  // a page's access key
      {'M', kModCtrl, std::nullopt},
      {VK_VOLUME_MUTE, 0, ShellAction::kToggleMute},
      {VK_OEM_PLUS, kModCtrl | kModAlt, ShellAction::kVolumeUp},
      {VK_OEM_PLUS, kModCtrl | kModAlt | kModShift, ShellAction::kVolumeUp},
      {VK_ADD, kModCtrl | kModAlt, ShellAction::kVolumeUp},
      {VK_VOLUME_UP, 0, ShellAction::kVolumeUp},
      {VK_OEM_MINUS, kModCtrl | kModAlt, ShellAction::kVolumeDown},
      {VK_OEM_MINUS, 0, std::nullopt},
      {VK_VOLUME_DOWN, 0, ShellAction::kVolumeDown},
      {'S', kModCtrl | kModAlt, ShellAction::kScreenshot},
      {'S', kModCtrl, std::nullopt},
      {VK_SNAPSHOT, 0, ShellAction::kScreenshot},
      {VK_ESCAPE, 0, std::nullopt},  // the windows' cancel
      {VK_F5, 0, std::nullopt},      // the main window's filter drops it itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vk) + " mods " + std::to_string(c.modifiers));
    EXPECT_EQ(ShellKeyAction(c.vk, c.modifiers), c.expected);
  }
  const std::string help = ShellKeysHelp();
  for (const char* name : {"Alt+Enter", "Ctrl+Alt+M", "Ctrl+Alt++", "Ctrl+Alt+-", "Ctrl+Alt+S"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(ShellVolumeTest, StepsStayWithinRangeAndMuteKeepsTheLevel) {
  CShellVolume& volume = CShellVolume::Get();
  volume.Reset();
  int changes = 0;
  volume.OnChange([&] { ++changes; });
  EXPECT_DOUBLE_EQ(volume.Gain(), 1.0);
  volume.Up();  // already at the top
  EXPECT_EQ(volume.Percent(), 100);
  // One step is ten percent, so three steps lead from 100 to 70 and to a gain of 0.7.
  for (int i = 0; i < 3; ++i) volume.Down();
  EXPECT_EQ(volume.Percent(), 70);
  EXPECT_DOUBLE_EQ(volume.Gain(), 0.7);
  volume.ToggleMute();
  EXPECT_TRUE(volume.Muted());
  EXPECT_DOUBLE_EQ(volume.Gain(), 0.0);
  volume.Down();  // quieter while muted: the level moves, the mute stays
  EXPECT_TRUE(volume.Muted());
  EXPECT_EQ(volume.Percent(), 60);
  volume.Up();  // louder ends the mute
  EXPECT_FALSE(volume.Muted());
  EXPECT_DOUBLE_EQ(volume.Gain(), 0.7);
  // Seven steps reach 0 from 70, and the other thirteen must leave it there.
  for (int i = 0; i < 20; ++i) volume.Down();
  EXPECT_EQ(volume.Percent(), 0);
  // A call is reported even when the level cannot move: 1 up at the top, 3 down, 1 mute, 1 down, 1
  // up and 20 down make 27.
  EXPECT_EQ(changes, 27);
  volume.Reset();
}

}  // namespace
}  // namespace lumo::test

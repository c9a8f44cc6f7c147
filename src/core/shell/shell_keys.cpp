/*
 * Maps a key press to a shell action and prints the same table as help text, so a key added to the
 * table works and is listed without further code. ShellKeyAction searches the rows; ShellKeysHelp
 * formats those that have a name.
 */
#include "shell/shell_keys.h"

#include <cstdio>
#include <iterator>

#include "framework/messages.h"
#include "framework/win_types.h"

namespace lumo {

namespace {

// A row with a null name works but stays out of the help: it is another way to press a combination
// already listed, such as "+" typed with Shift.
constexpr ShellKey kShellKeys[] = {
    {VK_RETURN, kModAlt, ShellAction::kToggleFullScreen, "Alt+Enter"},
    {'M', kModCtrl | kModAlt, ShellAction::kToggleMute, "Ctrl+Alt+M"},
    {VK_VOLUME_MUTE, 0, ShellAction::kToggleMute, "Mute key"},
    {VK_OEM_PLUS, kModCtrl | kModAlt, ShellAction::kVolumeUp, "Ctrl+Alt++"},
    {VK_OEM_PLUS, kModCtrl | kModAlt | kModShift, ShellAction::kVolumeUp, nullptr},
    {VK_ADD, kModCtrl | kModAlt, ShellAction::kVolumeUp, nullptr},
    {VK_VOLUME_UP, 0, ShellAction::kVolumeUp, "Volume up key"},
    {VK_OEM_MINUS, kModCtrl | kModAlt, ShellAction::kVolumeDown, "Ctrl+Alt+-"},
    {VK_SUBTRACT, kModCtrl | kModAlt, ShellAction::kVolumeDown, nullptr},
    {VK_VOLUME_DOWN, 0, ShellAction::kVolumeDown, "Volume down key"},
    {'S', kModCtrl | kModAlt, ShellAction::kScreenshot, "Ctrl+Alt+S"},
    {VK_SNAPSHOT, 0, ShellAction::kScreenshot, "Print"},
};

const char* ActionText(ShellAction action) {
  switch (action) {
    case ShellAction::kToggleFullScreen: return N_("full screen or window");
    case ShellAction::kToggleMute: return N_("sound off or on");
    case ShellAction::kVolumeUp: return N_("louder");
    case ShellAction::kVolumeDown: return N_("quieter");
    case ShellAction::kScreenshot: return N_("save the picture as PNG in the pictures folder");
  }
  return "";
}

}  // namespace

// Modifiers must be equal, not merely included: Ctrl+Alt+Shift+M finds no row and gives nullopt.
std::optional<ShellAction> ShellKeyAction(unsigned vk, unsigned modifiers) {
  for (const ShellKey& key : kShellKeys)
    if (key.vk == vk && key.modifiers == modifiers) return key.action;
  return std::nullopt;
}

std::string ShellKeysHelp() {
  std::string out;
  for (const ShellKey& key : kShellKeys) {
    if (!key.keyName) continue;
    char line[128];
    // A line longer than 127 bytes is cut and loses its newline, which limits the length of a
    // translation.
    std::snprintf(line, sizeof line, "  %-22s %s\n", key.keyName, Tr(ActionText(key.action)));
    out += line;
  }
  return out;
}

}  // namespace lumo

// The shell's own keys: one table, read by the platform's key handler before any window's
// message filter, so a page never sees them. They are chosen so that no page loses a key it
// uses: Alt+Enter (the browser of the titles had no use for it), Ctrl+Alt combinations (the
// old browser passed none of them to pages), and the keyboard's media and Print keys, which
// the desktop usually takes first anyway.
#pragma once

#include <optional>
#include <string>

namespace lumo {

enum class ShellAction {
  kToggleFullScreen,  // full screen <-> window
  kToggleMute,        // all of the shell's sound
  kVolumeUp,
  kVolumeDown,
  kScreenshot,  // the stage as PNG in the pictures folder
};

// Modifier bits of a key press.
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModCtrl = 2;
inline constexpr unsigned kModAlt = 4;

// Virtual key codes of the keys the table names besides those of win_types.h.
inline constexpr unsigned VK_SNAPSHOT = 0x2C;
inline constexpr unsigned VK_ADD = 0x6B;
inline constexpr unsigned VK_SUBTRACT = 0x6D;
inline constexpr unsigned VK_VOLUME_MUTE = 0xAD;
inline constexpr unsigned VK_VOLUME_DOWN = 0xAE;
inline constexpr unsigned VK_VOLUME_UP = 0xAF;
inline constexpr unsigned VK_OEM_PLUS = 0xBB;   // the "=" / "+" key
inline constexpr unsigned VK_OEM_MINUS = 0xBD;  // the "-" key

struct ShellKey {
  unsigned vk;
  unsigned modifiers;  // exactly these (Shift, Ctrl, Alt); Caps and Num Lock do not count
  ShellAction action;
  const char* keyName;  // as --help shows it
};

// The action of a key press, or nullopt when the key is the page's.
std::optional<ShellAction> ShellKeyAction(unsigned vk, unsigned modifiers);

// "  Alt+Enter           full screen or window\n" ... for --help and the README.
std::string ShellKeysHelp();

}  // namespace lumo

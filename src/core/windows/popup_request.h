// What a command link (or a page that asks for a window of its own) asks a popup to be, and
// what a popup hands back to its opener. OpenPopup (popup_browser_dlg.h) runs a popup from a
// request.
#pragma once

#include <string>

namespace lumo {

struct PopupRequest {
  // The folder the popup's own page links (POPUP:, NEWWIN:, RUNEXE:, DOMAIN:) are read against.
  std::string pageBaseDirectory;
  // The address the popup shows first.
  std::string page;
  // The page area's size; -1 keeps the window's present extent.
  int width = 0;
  int height = 0;
  // A screen position; -1 keeps the centred one.
  int x = 0;
  int y = 0;
  // A POPUP: popup follows no ordinary link itself: it hands it back to its opener.
  bool handBack = false;
  // NEWWIN2: and pages' own windows: the page area keeps its full height on a 1024-wide screen.
  bool largeWindow = false;
  // Swallow right-button presses and double-clicks. Left clear, the popup takes the main
  // window's right-button flag, so popups filter right clicks exactly when the title asked the
  // main window to.
  bool rightButtonFilter = false;
  // The rights of the page that asked for the popup: its first navigation carries them, so a
  // popup opened on behalf of a page of the web has web rights.
  bool openerFromTitlePage = true;
};

// What a popup's opener is to show when the popup ended with result 1: a page or a command
// link the popup handed back, with the rights of the page it was asked for in.
struct PopupHandBack {
  std::string page;
  bool pageFromTitlePage = true;
};

}  // namespace lumo

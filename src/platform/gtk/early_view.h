// The main window's view, made as soon as GTK is up. Its blank load starts the engine's web
// and network processes (about 150 ms of start-up) while the shell still reads its settings,
// finds its plug-ins and opens the launcher, so the start page is asked of a process that is
// already running. The first browser that has a window of its own takes it.
#pragma once

#include "webkit_browser.h"

namespace lumo {

// Makes the view and starts its blank load. Once per process; later calls do nothing.
void StartEarlyView();

// The view made by StartEarlyView (empty parts when there is none, or it was taken). The blank
// load's own events never reach the taker: they are held back until the first load of another
// address. The stage's scripts, shown after the view was made, are added to it here. Taken
// before another page loaded, the view stays unmapped in the window it is put into until that
// page commits (or fails), so the blank document is never painted.
WebKitBrowser::ViewParts TakeEarlyView();

// Destroys the view when no browser took it (a second start that only raised the first copy).
void DiscardEarlyView();

}  // namespace lumo

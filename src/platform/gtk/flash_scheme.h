// Flash movies in title pages, played by the Ruffle emulator (its self-hosted web build, installed
// beside the program). Ruffle is served to pages through a scheme of the shell's own,
// "lumo-flash:///<file>", which serves Ruffle's own files and nothing else, and is loaded only
// into title pages and frames that hold a movie: a loader script at document start watches the
// document for a movie element (also one a script adds later) and only then inserts Ruffle with
// the shell's settings (play at once, no splash, no unmute overlay, no letterbox).
#pragma once

#include "page_scripts.h"

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace lumo {

inline constexpr const char kFlashScheme[] = "lumo-flash";

// The folder holding Ruffle's ruffle.js: $LUMO_RUFFLE_DIR when set, else <prefix>/share/lumo/ruffle
// for an installed program, else "ruffle" beside the program (a build folder); "" when Ruffle is
// not there.
const std::string& RuffleFolder();

// Registers the scheme on `context` (once per context).
void RegisterFlashScheme(WebKitWebContext* context);

// Adds the movie loader to a view's scripts. A movie found in a page is traced ("flash.load",
// or "compat.unsupported" when Ruffle is missing and the movie cannot play), and so is Ruffle
// stopping in a page ("flash.stopped"), which is then loaded again once.
void AddFlashLoader(WebKitUserContentManager* content, PageScripts& scripts);

// Gives the engine a valid language list, from the system's languages ("en-US" when they name
// none, as in the C locale; Ruffle fails to start without one).
void SetEngineLanguages(WebKitWebContext* context);

}  // namespace lumo

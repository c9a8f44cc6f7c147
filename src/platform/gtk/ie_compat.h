// The IE compatibility layer on the engine: the shims of compat/ie_shims.js in the page's own
// world of every title page, the scan of compat/unsupported_scan.js, and the shell's side of
// showModalDialog, the lumo-dialog scheme. The page asks for a dialog with a synchronous
// request to the scheme; the answer (the dialog's returnValue) is given only when the dialog's
// window has closed, so the opener's script waits as it did in IE. The dialog's page runs in a
// web process of its own (CModalDialog makes an unrelated view), since the opener's process
// does nothing else while it waits.
#pragma once

#include "page_scripts.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebContext WebKitWebContext;

namespace lumo {

inline constexpr const char kDialogScheme[] = "lumo-dialog";

// Registers the dialog scheme on `context` (once per context).
void RegisterDialogScheme(WebKitWebContext* context);

// Adds the shims, the scan and its message handler to a view's content manager.
void AddIeCompat(WebKitUserContentManager* content, PageScripts& scripts);

// Adds compat/markup_hint.js to both worlds: what the shell says a page's markup holds, read once
// for all of the shell's scripts of a world. Goes before every script that reads it (the watcher,
// the IE layer, the media hooks).
void AddMarkupHint(PageScripts& scripts);

// Adds compat/legacy_watch.js to the shell's isolated world: the observer that starts the
// helpers of legacy content (page media, media addresses, Flash, the scan) when a page holds
// what they handle. Goes before every script that registers with it.
void AddLegacyWatch(PageScripts& scripts);

}  // namespace lumo

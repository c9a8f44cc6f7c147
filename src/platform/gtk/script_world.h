// Where the shell's user scripts run. Every isolated script shares one world: each world is a
// global object and a script context of its own in every frame, made before the frame's first
// script runs, so one world for all of them is what keeps a page's start cheap. Each script
// wraps itself in a function and keeps what it must remember on a window property of its own
// name (window.__lumo...), so the scripts of the world do not see each other's variables.
// The helpers of legacy content register with the world's one watcher (window.__lumoWatch,
// compat/legacy_watch.js) and run only in pages that hold what they handle.
#pragma once

namespace lumo {

inline constexpr const char kScriptWorld[] = "lumo";

// The scripts carry no allow-list (URI patterns): the engine matches one against the frame's own
// address, so a blank frame a title page writes (about:blank, about:srcdoc) would match none and
// lose the shims, the scan and the loaders. The scripts look at the frame's origin instead.

}  // namespace lumo

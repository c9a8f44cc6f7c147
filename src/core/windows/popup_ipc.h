// The way other programs send an address to the running title's innermost popup: the local
// counterpart of the WM_COPYDATA message a popup accepts.
//
// Protocol
// - A Unix domain stream socket named "popup.sock" in a directory that only this user can
//   enter: $XDG_RUNTIME_DIR/lumo/ when XDG_RUNTIME_DIR is set, otherwise /tmp/lumo-<uid>/.
//   The directory must be a real directory (not a symbolic link), owned by this user, with no
//   access for group or others; it is created with mode 0700 when missing. The socket file
//   has mode 0600.
// - Only processes of the same user may talk to it: the peer's credentials (SO_PEERCRED) are
//   checked and any other uid is turned away.
// - One request per connection: one line of UTF-8 text, at most 4096 bytes before the
//   terminating "\n" (the end of the connection also ends the line; a "\r" before the "\n" is
//   dropped). The line is an address or a path, exactly as a page link would carry it; a
//   command link is run by the popup's own dispatch.
// - The answer is one line: "OK" when the address was accepted for delivery, "ERR <reason>"
//   otherwise (too long, not UTF-8, contains a NUL byte, empty, wrong user). The answer says
//   nothing about the popup: the address goes to the UI thread and is given, as WM_COPYDATA,
//   to the popup that runs innermost at that moment; when no popup runs it is dropped (and
//   traced as "popup.ipc" with outcome "ignored").
// - A client that sends nothing for 2 seconds is disconnected.
//
// Example: printf 'unit1/a.htm\n' | socat - UNIX-CONNECT:$XDG_RUNTIME_DIR/lumo/popup.sock
#pragma once

#include <string>

namespace lumo {

// The directory the socket lives in when none is given (see above); "" when neither
// XDG_RUNTIME_DIR nor /tmp can be used.
std::string DefaultPopupIpcDirectory();

// Starts listening in `runtimeDir` ("" for DefaultPopupIpcDirectory()) on a background thread.
// Needs the platform (its UI loop) to be installed. False when the directory is unsafe or the
// socket cannot be made; the title then runs without the entry. Calling it while it runs
// restarts it.
bool StartPopupIpc(const std::string& runtimeDir = "");

// Stops the thread, closes and removes the socket. Harmless when not started.
void StopPopupIpc();

// The socket's path while the entry runs, else "".
std::string PopupIpcSocketPath();

// Gives `address` to the innermost running popup as WM_COPYDATA (UI thread). False when no
// popup runs.
bool DeliverToInnermostPopup(const std::string& address);

}  // namespace lumo

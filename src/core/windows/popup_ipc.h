// The way other programs send an address to the running title's innermost popup: the local
// counterpart of the WM_COPYDATA message a popup accepts.
//
// Protocol
// - A Unix domain stream socket named "popup.sock" in a directory that only this user can
//   enter: "lumo" below the runtime directory that also holds the single-instance lock
//   (PopupSocketDirectory in shell/user_runtime_directory.h): $XDG_RUNTIME_DIR/lumo/, or
//   /tmp/lumo-<uid>/lumo/ without a usable XDG_RUNTIME_DIR. The directory must be a real
//   directory (not a symbolic link), owned by this user, with no access for group or others;
//   it is created with mode 0700 when missing. The socket file has mode 0600.
// - Only processes of the same user may talk to it: the peer's credentials (SO_PEERCRED) are
//   checked and any other uid is turned away.
// - One request per connection: one line of UTF-8 text, at most 4096 bytes before the
//   terminating "\n" (the end of the connection also ends the line; a "\r" before the "\n" is
//   dropped). The line is an address or a path, exactly as a page link would carry it; a
//   command link is run by the popup's own dispatch.
// - The answer is one line, given once the UI thread has taken the address: "OK" when it was
//   handed to the popup that runs innermost at that moment (as WM_COPYDATA), otherwise
//   "ERR <reason>": "no popup" (no popup runs; the address is dropped), "too long",
//   "not UTF-8", "contains a NUL byte", "empty", "timeout" (the line did not arrive within
//   2 seconds of connecting), "wrong user", "busy" (8 clients are being served already; the
//   connection is answered at once and closed, not queued), "no answer" (the UI thread did
//   not take the address within 2 seconds; it is then dropped, never delivered late),
//   "closing" (the title is ending).
// - Clients are served at the same time, each on its own thread with its own deadline, so an
//   idle or slow client delays no other. The UI thread never waits for a client: the serving
//   thread posts the address to it and waits, bounded, for its verdict.
// - One line is no address: kRaiseRequest (ESC then "raise", which no link carries) asks the
//   shell to bring its windows to the front (a second start of the program sends it). The
//   answer is "OK raised", or "ERR no window" while the title shows none yet.
//
// Example: printf 'unit1/a.htm\n' | socat - UNIX-CONNECT:$XDG_RUNTIME_DIR/lumo/popup.sock
#pragma once

#include <cstddef>
#include <string>

namespace lumo {

inline constexpr const char* kRaiseRequest =
    "\x1b"
    "raise";

// The bounds of the entry (tests shorten or lengthen them).
struct PopupIpcLimits {
  int clientTimeoutMs = 2000;  // from connecting to the end of the line
  int answerTimeoutMs = 2000;  // for the UI thread's verdict on the address
  size_t maxClients = 8;       // served at once; more are answered "ERR busy"
};

// Starts listening in `directory` (made when missing) on a background thread. Needs the
// platform (its UI loop) to be installed. False when there is no directory (""), when it is
// unsafe, or when the socket cannot be made; the title then runs without the entry. Calling it
// while it runs restarts it.
bool StartPopupIpc(const std::string& directory, const PopupIpcLimits& limits = {});

// Stops the thread, closes and removes the socket. Harmless when not started.
void StopPopupIpc();

// The socket's path while the entry runs, else "".
std::string PopupIpcSocketPath();

// Sends one request line to the socket in `directory` and answers the reply line; "" when there
// is no directory or socket, or no reply within `timeoutMs`.
std::string SendPopupIpcRequest(const std::string& directory, const std::string& line, int timeoutMs = 2000);

// Gives `address` to the innermost running popup as WM_COPYDATA (UI thread). False when no
// popup runs.
bool DeliverToInnermostPopup(const std::string& address);

}  // namespace lumo

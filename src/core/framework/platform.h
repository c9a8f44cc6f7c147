// The services the shell asks of the system it runs on. This header is where a port starts:
// src/platform/gtk implements every interface below with GTK 3, WebKitGTK and GStreamer, and
// the unit tests implement them with test doubles. Nothing in src/core includes a toolkit
// header; everything the rules need from the desktop goes through these classes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/audio_player.h"
#include "framework/video_player.h"
#include "framework/win_types.h"

namespace lumo {

class CWnd;
class CWebBrowser2;
class CActiveMovie3;
class IWebBrowserEvents;
class IMci;

// The user-interface thread's event loop. Every window runs modally inside the handler of the
// window that opened it, so modal runs nest: RunUntil is re-entered by each of them.
class IUiLoop {
 public:
  virtual ~IUiLoop() = default;
  // Runs `task` on the UI thread after every task posted before it. Safe from any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Handles events on the UI thread until `done()` answers true (a nested modal run).
  virtual void RunUntil(const std::function<bool()>& done) = 0;
  // Makes every running RunUntil look at its `done` again.
  virtual void Wakeup() = 0;
  virtual bool IsUiThread() const = 0;
};

// What a dialog asks for when its window is created.
struct WindowSpec {
  std::string className;  // the dialog's class name, for the trace
  Size size;              // size of the dialog template in pixels
  CWnd* owner = nullptr;  // the opener: the window stays above it
  bool black = false;     // black background (the launcher's backdrop)
  // The window runs modally: while it is shown, every other window of the process ignores
  // pointer and keys (whatever its owner, or with none), and takes them again when it closes.
  bool modal = false;
};

// One borderless top-level window. It reports input to its CWnd: key presses and right-button
// presses pass CWnd::PreTranslateMessage first (true drops them), a close request arrives as
// WM_CLOSE through CWnd::WindowProc.
class IWindowHost {
 public:
  virtual ~IWindowHost() = default;
  virtual void SetWindowPos(const Rect& rect) = 0;  // screen position and size
  virtual Rect GetWindowRect() const = 0;
  virtual void SetWindowText(const std::string& caption) = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void ShowAndRaise() = 0;                  // visible, at the top of the z-order
  virtual void PlaceControl(const Rect& rect) = 0;  // the browser control, relative to the window
};

struct DisplayMode {
  int width = 0;
  int height = 0;
  std::string token;  // whatever the platform needs to restore this exact mode
};

class IDisplayMode {
 public:
  virtual ~IDisplayMode() = default;
  virtual std::optional<DisplayMode> Current() = 0;
  // Switches the screen to width x height; false when that is impossible.
  virtual bool Change(int width, int height) = 0;
  virtual bool Restore(const DisplayMode& mode) = 0;
  // Whether the screen offers width x height, so that Change could succeed.
  virtual bool CanChange(int /*width*/, int /*height*/) { return true; }
  // Whether the program may place its own top-level windows (not under Wayland). Where it may
  // not, every window is drawn inside the stage.
  virtual bool CanPlaceWindows() { return true; }
  // Shows the title's stage of `stage` pixels enlarged into the whole screen, or into an
  // ordinary resizable window when `windowed`, aspect kept, black around it. From then on every
  // window is drawn inside the stage at its stage place, and ScreenSize() answers the stage's
  // size, so the rules keep computing in the stage's pixels. False when the platform cannot.
  virtual bool ShowStage(Size /*stage*/, bool /*windowed*/) { return false; }
};

// Starting things on the desktop. No shell ever parses an address: programs get an argument
// vector.
class IShell {
 public:
  virtual ~IShell() = default;
  // Opens a file the way the desktop opens it (its default application).
  virtual bool OpenDocument(const std::string& path) = 0;
  // Starts a program; argv[0] is the program file.
  virtual bool Spawn(const std::vector<std::string>& argv, const std::string& workingDirectory) = 0;
  // Shows a folder in the file manager.
  virtual bool ExploreFolder(const std::string& path) = 0;
};

struct SaveFileRequest {
  std::string defaultName;       // file name offered
  std::string defaultExtension;  // added to a name typed without one, e.g. "htm"
  std::string filterName;        // e.g. "网页文件 (*.htm)"
  std::string filterPattern;     // e.g. "*.htm"
  bool confirmOverwrite = true;
  // The folder the dialog opens in; empty: the user's documents folder.
  std::string initialFolder;
};

class IPlatform {
 public:
  virtual ~IPlatform() = default;
  virtual IUiLoop& Loop() = 0;
  virtual std::unique_ptr<IWindowHost> CreateWindowHost(CWnd& window, const WindowSpec& spec) = 0;
  // A browser control filling `host`. `related` shares its web process with the new control.
  virtual std::unique_ptr<CWebBrowser2> CreateBrowser(IWindowHost& host, IWebBrowserEvents& events,
                                                      CWebBrowser2* related) = 0;
  virtual std::unique_ptr<CActiveMovie3> CreateMediaPlayer() = 0;
  virtual IMci& Mci() = 0;
  // A player of one sound stream (framework/audio_player.h); null with `error` set when the audio
  // output cannot be built. The media control and MCI above are built on such players.
  virtual std::unique_ptr<IAudioPlayer> CreateAudioPlayer(const AudioPlayerSpec& spec, std::string& error) {
    (void)spec;
    error = "this platform has no audio output";
    return nullptr;
  }
  // The video control of a media window, filling `host` (framework/video_player.h); null when
  // the platform plays no video.
  virtual std::unique_ptr<IVideoPlayer> CreateVideoPlayer(IWindowHost& host, IVideoPlayerEvents& events) {
    (void)host;
    (void)events;
    return nullptr;
  }
  virtual IDisplayMode& Display() = 0;
  virtual IShell& Shell() = 0;
  virtual Size ScreenSize() = 0;
  // A modal message box: with an OK button, returns IDOK; with MB_YESNO, a question that
  // returns IDYES or IDNO (closing it answers IDNO); with MB_OKCANCEL, IDOK or IDCANCEL (closing
  // it answers IDCANCEL).
  virtual int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type) = 0;
  virtual void MessageBeep(unsigned type) = 0;
  // The save dialog; the chosen full path, or nullopt when cancelled.
  virtual std::optional<std::string> SaveFileDialog(const SaveFileRequest& request) = 0;
};

// The platform of this process. Set once at start (or by a test fixture).
IPlatform& Platform();
void SetPlatform(IPlatform* platform);
bool HasPlatform();

// The application's main window (the launcher while it runs): owner of message boxes and the
// way other windows reach the first main window.
void SetAppMainWindow(CWnd* window);
CWnd* AppMainWindow();

// A message box, traced ("messagebox" with its text and caption); waits for the user.
int MessageBoxA(CWnd* owner, const std::string& text, const std::string& caption, unsigned type);
// AfxMessageBox: a message box owned by the application's main window.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);

}  // namespace lumo

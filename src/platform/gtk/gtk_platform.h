// IPlatform on GTK 3, WebKitGTK 4.1 and GStreamer. Construct it after gtk_init, on the thread
// that runs GTK.
#pragma once

#include "framework/platform.h"
#include "gtk_shell.h"
#include "gtk_ui_loop.h"

namespace lumo {

// Owns the UI loop and the shell as members, so the references from Loop() and Shell() are valid
// only as long as this object lives. The MCI service behind Mci() is different: it is shared by
// the process and outlives the platform.
class GtkPlatform : public IPlatform {
 public:
  GtkPlatform();

  IUiLoop& Loop() override { return loop_; }
  std::unique_ptr<IWindowHost> CreateWindowHost(CWnd& window, const WindowSpec& spec) override;
  std::unique_ptr<CWebBrowser2> CreateBrowser(IWindowHost& host, IWebBrowserEvents& events,
                                              CWebBrowser2* related) override;
  // The caller owns the control, and each call makes a new one with its own playbin.
  std::unique_ptr<CActiveMovie3> CreateMediaPlayer() override;
  IMci& Mci() override;
  std::unique_ptr<IAudioPlayer> CreateAudioPlayer(const AudioPlayerSpec& spec, std::string& error) override;
  // Null when `host` was not made by a GTK platform.
  std::unique_ptr<IVideoPlayer> CreateVideoPlayer(IWindowHost& host, IVideoPlayerEvents& events) override;
  IDisplayMode& Display() override;
  IShell& Shell() override { return shell_; }
  Size ScreenSize() override;
  int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type) override;
  void MessageBeep(unsigned type) override;
  std::optional<std::string> SaveFileDialog(const SaveFileRequest& request) override;

 private:
  GtkUiLoop loop_;
  GtkShell shell_;
};

}  // namespace lumo

// CMediaWindowDlg: a link to a media file (<a href="clip.avi">) plays the file in a window of
// its own, centred over its opener at the picture's size (a file of sound alone in a small
// strip), until it ends or the reader presses Escape. The file is not a page: the window that
// followed the link keeps its page.
#pragma once

#include <memory>
#include <string>

#include "controls/web_browser.h"
#include "framework/dialog.h"
#include "framework/video_player.h"

namespace lumo {

class CMediaWindowDlg : public CDialog, private IVideoPlayerEvents {
 public:
  CMediaWindowDlg(CWnd* opener, std::string path);
  ~CMediaWindowDlg() override;

  // When `request` names a media file of the disk (by its extension), plays it in a media
  // window run modally over `opener` and answers true: the navigation is to be cancelled.
  static bool PlayMediaLink(CWnd* opener, const NavigationRequest& request);

  // The size a picture is shown at on a screen of `screen`: as it is, or scaled down to fit
  // with a margin; a file of sound alone gets a strip of kSoundStrip.
  static Size WindowSizeFor(Size picture, Size screen);
  static constexpr Size kSoundStrip{320, 48};

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnVideoEnd() override;
  void OnVideoError(const std::string& text, const std::vector<MissingPlugin>& missing) override;
  void Fail(const std::string& text, const std::vector<MissingPlugin>& missing);

  CWnd* opener_;
  std::string path_;
  std::unique_ptr<IVideoPlayer> player_;
  bool paused_ = false;
};

}  // namespace lumo

#include "framework/mci.h"
#include "mainwindow/main_browser_dlg.h"

namespace lumo {

// The end of a sound played by the main window's player. While the music-enabled flag is set,
// a sound that ended starts the background music on the same player, with the same receiver,
// so that every further successful end starts it again: that is how the music loops. A failed
// playback closes the player; superseded and aborted playbacks change nothing.
void CMainBrowserDlg::HandleSoundNotification(CMainBrowserDlg& main, HWND receiver, WPARAM code) {
  if (code == MCI_NOTIFY_SUCCESSFUL) {
    if (main.musicEnabled != 0) {
      main.soundPlayer.Close();
      main.soundPlayer.Play(receiver, main.backgroundMusicPath);
    }
  } else if (code == MCI_NOTIFY_FAILURE) {
    main.soundPlayer.Close();
  }
}

}  // namespace lumo

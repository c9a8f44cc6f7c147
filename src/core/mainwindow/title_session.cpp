/*
 * Applies a title's links, navigations and sound notices to its shared music and page state. Music
 * operations act on the media control, the sequencer or the sound player and note in musicOn
 * whether music is wanted. musicEnabled is set apart from it, so it can outlast a stop and let the
 * music come back later. The page half remembers where the reader is and marks search terms in the
 * documents shown.
 */
#include "mainwindow/title_session.h"

#include "content/highlight_terms.h"
#include "framework/mci.h"
#include "mainwindow/command_dispatcher.h"

namespace lumo {

// The file goes first because CActiveMoviePlayer lets AutoStart start only a freshly loaded file;
// play count and volume then reach the play already begun.
void CTitleMusic::LoadBackgroundMusic() {
  if (!media) return;
  media->SetFileName(backgroundMusicPath);
  media->SetAutoStart(true);
  media->SetPlayCount(999);
  media->SetVolume(0);
}

void CTitleMusic::PageChanged(bool showsMovie) {
  if (!media) return;
  if (showsMovie)
    media->Pause();
  else if (musicOn)
    media->Run();
}

bool CTitleMusic::IndicatorShown() {
  musicEnabled = musicOn;
  FollowFlag();
  return musicOn;
}

void CTitleMusic::FollowFlag() {
  if (!media) return;
  if (musicOn)
    media->Run();
  else
    media->Pause();
}

void CTitleMusic::Toggle() {
  musicOn = !musicOn;
  musicEnabled = musicOn;
  FollowFlag();
}

// The first path given stays: a later link neither replaces nor reloads the file, so AutoStart
// does not restart music that was already played or paused.
void CTitleMusic::BackgroundMusic(const std::string& path) {
  sequencer.Stop();
  musicOn = false;
  if (backgroundMusicPath.empty()) {
    backgroundMusicPath = path;
    if (media) media->SetFileName(backgroundMusicPath);
  }
  if (media) {
    media->SetAutoStart(true);
    media->SetPlayCount(999);
    media->SetVolume(0);
  }
  musicOn = true;
}

void CTitleMusic::Play() {
  if (media) media->Run();
  musicOn = true;
}

void CTitleMusic::Stop() {
  if (media) media->Stop();
  musicOn = false;
}

void CTitleMusic::GoOn() {
  sequencer.Play(true);
  musicOn = true;
}

void CTitleMusic::Close() {
  sequencer.Stop();
  sequencer.Close();
  musicOn = false;
}

void CTitleMusic::ToggleSequencer() {
  if (musicOn) {
    sequencer.Stop();
    musicEnabled = musicOn = false;
  } else {
    sequencer.Play(true);
    musicEnabled = musicOn = true;
  }
}

void CTitleMusic::RestartSequencer() {
  // The link names a file, which is not used: the sequencer channel starts again.
  sequencer.Stop();
  // Cleared first, so the flag stays off when musicEnabled does not allow a new start.
  musicOn = false;
  if (musicEnabled) {
    sequencer.Play(true);
    musicOn = true;
  }
}

void CTitleMusic::SequencerGoOn() {
  sequencer.Play(true);
  musicEnabled = musicOn = true;
}

void CTitleMusic::SequencerStop() {
  sequencer.Stop();
  musicEnabled = musicOn = false;
}

// Unlike SequencerStop, this leaves musicEnabled as it was, so a later RestartSequencer may still
// play.
void CTitleMusic::StopSequencer() {
  sequencer.Stop();
  musicOn = false;
}

// musicEnabled is left alone here, since SoundEffectEnded reads it to decide whether the
// background file follows.
void CTitleMusic::PlaySoundEffect(HWND receiver, const std::string& file) {
  sequencer.Stop();
  musicOn = false;
  soundPlayer.Close();
  soundPlayer.Play(receiver, file);
}

void CTitleMusic::SoundEffectEnded(HWND receiver, WPARAM code) {
  if (code == MCI_NOTIFY_SUCCESSFUL) {
    if (musicEnabled) {
      soundPlayer.Close();
      soundPlayer.Play(receiver, backgroundMusicPath);
    }
  } else if (code == MCI_NOTIFY_FAILURE) {
    soundPlayer.Close();
  }
}

void CTitleSession::Started() {
  currentPagePath.clear();
  previousPagePath.clear();
}

void CTitleSession::PageChanged(const std::string& relativePath) {
  // Must run before currentPagePath is overwritten. Leaving a page that is no chapter page keeps
  // the older previousPagePath.
  if (IsChapterPageForPrevious(currentPagePath)) previousPagePath = currentPagePath;
  currentPagePath = relativePath;
}

void CTitleSession::HighlightRequested(const std::vector<std::string>& terms) {
  highlightTerms = terms;
  highlightPending = true;
}

std::optional<bool> CTitleSession::Highlight(CWebBrowser2& browser) const {
  return HighlightPage(browser, highlightTerms, kHighlightTag);
}

std::optional<bool> HighlightPage(CWebBrowser2& browser, const std::vector<std::string>& terms, const char* tag) {
  std::optional<bool> written;
  const int documents = browser.DocumentCount();
  for (int i = 0; i < documents; ++i) {
    std::optional<std::string> body = browser.GetDocumentBodyHtml(i);
    if (!body) continue;
    std::string html = *body;
    HighlightTerms(html, terms, tag);
    // A body left as it was is not written again: that would make its frames load anew.
    const bool ok = html == *body || browser.SetDocumentBodyHtml(i, html);
    // One failed write makes the answer false for good, yet the remaining documents are still
    // tried. Bodies that are missing, unchanged and failed, in that order, give nullopt, true,
    // false.
    written = written.value_or(true) && ok;
  }
  return written;
}

}  // namespace lumo

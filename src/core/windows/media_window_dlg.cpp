/*
 * Plays one local media file in a modal window that closes when the file ends, when the reader
 * cancels or when playing fails. PlayMediaLink turns a link into a path and runs the window as a
 * local object until the dialog is over. DoDataExchange must make the player before OnInitDialog,
 * which opens the file, fits the window to the picture and starts playback. The player reports
 * back through OnVideoEnd and OnVideoError; the dialog ends with IDOK after a full run and with
 * IDCANCEL otherwise.
 */
#include "windows/media_window_dlg.h"

#include <algorithm>
#include <filesystem>

#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "media/legacy_players.h"
#include "media/missing_plugin.h"

namespace lumo {

namespace {

constexpr int kOpenTimeoutMs = 5000;
constexpr int kScreenMargin = 40;

// The local path a file: address names (query and fragment dropped); empty for other addresses.
std::string LocalPathOf(const std::string& url) {
  if (!StartsWithNoCase(url, "file:")) return "";
  std::string rest = url.substr(5);
  if (StartsWith(rest, "//")) {
    rest = rest.substr(2);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return "";
    std::string host = rest.substr(0, slash);
    // A file on another host is not local, so the address counts as having no path.
    if (!host.empty() && !EqualsNoCase(host, "localhost")) return "";
    rest = rest.substr(slash);
  }
  // Cut before decoding, so that an encoded "%23" or "%3F" stays part of the file name:
  // "/a%23b.avi?x" gives "/a#b.avi".
  size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest = rest.substr(0, cut);
  std::string path = PercentDecode(rest);
  // A decoded "%00" would end the path early in system calls that take C strings.
  if (path.find('\0') != std::string::npos) return "";
  return path;
}

}  // namespace

CMediaWindowDlg::CMediaWindowDlg(CWnd* opener, std::string path)
    : CDialog("CMediaWindowDlg", kSoundStrip, opener), opener_(opener), path_(std::move(path)) {
  blackBackground = true;
}

CMediaWindowDlg::~CMediaWindowDlg() = default;

bool CMediaWindowDlg::PlayMediaLink(CWnd* opener, const NavigationRequest& request) {
  // False tells the caller that the link is not for this window. Once the window has run the
  // answer is true, even if playing failed, since the window reports that itself.
  if (MediaKindOfPath(request.url) == MediaKind::kNone) return false;
  std::string path = LocalPathOf(request.url);
  if (path.empty()) return false;
  auto resolved = ResolvePath(path);
  Trace::Emit("media.window", {{"op", "open"}, {"url", request.url}, {"found", resolved.has_value()}});
  // An unresolved path is passed on as written, so a failure to open it is reported by the window
  // with the file's name.
  CMediaWindowDlg window(opener, resolved ? resolved->string() : path);
  window.DoModal();
  return true;
}

Size CMediaWindowDlg::WindowSizeFor(Size picture, Size screen) {
  // A file without a picture, such as a sound, gets the strip.
  if (picture.width <= 0 || picture.height <= 0) return kSoundStrip;
  const int maxW = std::max(1, screen.width - 2 * kScreenMargin);
  const int maxH = std::max(1, screen.height - 2 * kScreenMargin);
  if (picture.width <= maxW && picture.height <= maxH) return picture;
  // Scaled down keeping its shape.
  const double scale = std::min(static_cast<double>(maxW) / picture.width, static_cast<double>(maxH) / picture.height);
  // A 1440 x 960 picture on an 800 x 600 screen may take 720 x 520; the scales are 0.5 and about
  // 0.54, and the smaller gives 720 x 480. The lower bound of 1 keeps a very long, thin picture
  // from losing a side to rounding.
  return {std::max(1, static_cast<int>(picture.width * scale)), std::max(1, static_cast<int>(picture.height * scale))};
}

void CMediaWindowDlg::DoDataExchange() {
  if (Host()) player_ = Platform().CreateVideoPlayer(*Host(), *this);
}

bool CMediaWindowDlg::OnInitDialog() {
  if (!player_) {
    Fail("this platform plays no video", {});
    return false;
  }
  VideoOpenResult opened = player_->Open(path_, kOpenTimeoutMs);
  if (!opened.ok) {
    Fail(opened.error, opened.missing);
    return false;
  }
  Size size = WindowSizeFor(opened.picture, Platform().ScreenSize());
  // The position is provisional: the window needs its final size before it can be centred over the
  // opener.
  SetWindowPos({0, 0, size.width, size.height});
  CenterWindow(opener_);
  if (Host()) Host()->PlaceControl({0, 0, size.width, size.height});
  Trace::Emit("media.window",
              {{"op", "play"},
               {"path", path_},
               {"picture", std::to_string(opened.picture.width) + "x" + std::to_string(opened.picture.height)}});
  player_->Play();
  return true;
}

// Enter pauses and goes on; Escape ends.
void CMediaWindowDlg::OnOK() {
  // This replaces the usual OK and does not end the dialog, so Enter leaves the window open.
  if (!player_) return;
  paused_ = !paused_;
  if (paused_)
    player_->Pause();
  else
    player_->Play();
}

void CMediaWindowDlg::OnCancel() {
  if (player_) player_->Stop();
  Trace::Emit("media.window", {{"op", "close"}, {"path", path_}});
  EndDialog(IDCANCEL);
}

void CMediaWindowDlg::OnVideoEnd() {
  Trace::Emit("media.window", {{"op", "end"}, {"path", path_}});
  if (player_) player_->Stop();
  EndDialog(IDOK);
}

void CMediaWindowDlg::OnVideoError(const std::string& text, const std::vector<MissingPlugin>& missing) {
  if (player_) player_->Stop();
  Fail(text, missing);
}

void CMediaWindowDlg::Fail(const std::string& text, const std::vector<MissingPlugin>& missing) {
  Trace::Emit("media.window", {{"op", "error"}, {"path", path_}, {"error", text}});
  std::string name = std::filesystem::path(path_).filename().string();
  if (!missing.empty()) {
    // Missing plugins get a report of their own; the error text then goes to the trace alone.
    ReportMissingPlugins(missing, name);
  } else if (HasPlatform()) {
    std::string message = Trf("%s cannot be played: %s", {name, text});
    // Posted so that EndDialog below runs before the box appears. The message is captured by value
    // because this window may be gone by then.
    Platform().Loop().Post([message] { AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION); });
  }
  EndDialog(IDCANCEL);
}

}  // namespace lumo

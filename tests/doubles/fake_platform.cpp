/*
 * Runs UI work, navigation and platform requests in memory, so a test decides when things happen
 * and reads back what was asked for. Posted tasks wait in a mutex-guarded queue until one of the
 * run methods takes them out in posting order on the calling thread. A browser navigation passes
 * through the event sink first and changes the recorded page state only when the sink does not
 * cancel it. Constructing the platform installs it globally, and the hosts and browsers it creates
 * enter themselves in its lists and leave them on destruction, so it has to outlive them.
 */
#include "fake_platform.h"

#include <algorithm>
#include <atomic>

#include "framework/dialog.h"

namespace lumo::test {

void FakeUiLoop::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
}

size_t FakeUiLoop::Pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

size_t FakeUiLoop::Discard() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = tasks_.size();
  tasks_.clear();
  return n;
}

// Tests `done` before each task, so tasks behind the one that ends the run stay queued for a later
// run. If `done` is already true, nothing runs, even with an empty queue.
void FakeUiLoop::RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) throw StuckModalRun();
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock because a task may itself call Post or start a nested run, which would
    // lock the same non-recursive mutex again.
    task();
  }
}

void FakeUiLoop::RunWhile(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  while (!done) {
    RunPending();
    std::this_thread::yield();
  }
  worker.join();
  // The worker may post between the last RunPending in the loop and setting `done`; after the join
  // nothing more can come from it, so this pass picks up such leftovers.
  RunPending();
}

void FakeUiLoop::RunPending() {
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

bool FakeWindowHost::PressKey(unsigned vk) {
  Msg msg{window.GetSafeHwnd(), WM_KEYDOWN, vk, 0};
  return window.PreTranslateMessage(msg);
}

void FakeWindowHost::RequestClose() { window.WindowProc(WM_CLOSE, 0, 0); }

void FakeBrowser::Navigate(const std::string& url, bool fromTitlePage) {
  navigations.push_back(url);
  navigationRights.push_back(fromTitlePage);
  // The request is recorded before the sink sees it, so a cancelled address appears in
  // `navigations` but not in `loaded`.
  Click(url, fromTitlePage, nullptr);
}

bool FakeBrowser::Click(const std::string& url, bool fromTitlePage, const std::vector<unsigned char>* postData) {
  NavigationRequest request;
  request.url = url;
  request.fromTitlePage = fromTitlePage;
  request.postData = postData;
  return Raise(request);
}

bool FakeBrowser::Raise(const NavigationRequest& request) {
  const std::string& url = request.url;
  bool cancel = false;
  events.OnBeforeNavigate2(*this, request, cancel);
  if (cancel) return false;
  loaded.push_back(url);
  // Location and document flag change before the events, so handlers already see the new page.
  // Title, body and elements keep their earlier values. With autoComplete off, the address still
  // counts as loaded, but the page state stays as it was.
  if (autoComplete) {
    location = url;
    hasDocument = true;
    events.OnNavigateComplete2(*this, url);
    events.OnDocumentComplete(*this, url);
  }
  return true;
}

// Goes around OnBeforeNavigate2 and leaves `loaded` alone, so it cannot be cancelled. The whole
// DOM is in place before the events, since handlers may read it at once.
void FakeBrowser::LoadDocument(const std::string& url, std::map<std::string, std::string> elementsById,
                               std::string bodyHtml, std::string pageTitle) {
  location = url;
  hasDocument = true;
  elements = std::move(elementsById);
  body = std::move(bodyHtml);
  title = std::move(pageTitle);
  events.OnNavigateComplete2(*this, url);
  events.OnDocumentComplete(*this, url);
}

std::optional<std::string> FakeBrowser::GetTitle() {
  if (!hasDocument) return std::nullopt;
  return title;
}

std::optional<std::string> FakeBrowser::GetElementInnerHtml(const std::string& id) {
  if (!hasDocument) return std::nullopt;
  auto it = elements.find(id);
  if (it == elements.end()) return std::nullopt;
  return it->second;
}

// Replaces the content of an existing element only; an unknown id answers false and adds nothing.
// `body` is stored separately and does not reflect the change.
bool FakeBrowser::SetElementInnerHtml(const std::string& id, const std::string& html) {
  if (!hasDocument) return false;
  auto it = elements.find(id);
  if (it == elements.end()) return false;
  it->second = html;
  return true;
}

std::optional<std::string> FakeBrowser::GetBodyInnerHtml() {
  if (!hasDocument) return std::nullopt;
  return body;
}

bool FakeBrowser::SetBodyInnerHtml(const std::string& html) {
  if (!hasDocument || failBodyWrite) return false;
  body = html;
  return true;
}

std::optional<std::string> FakeBrowser::GetBodyOuterHtml() {
  if (!hasDocument) return std::nullopt;
  return "<body>" + body + "</body>";
}

// Answers the body as stored, with any markup left in.
std::optional<std::string> FakeBrowser::GetPlainText() {
  if (!hasDocument) return std::nullopt;
  return body;
}

std::optional<std::string> FakeBrowser::GetSelectedText() {
  if (!hasDocument) return std::nullopt;
  return selection;
}

bool FakeBrowser::Write(const std::string& text) {
  if (!hasDocument) return false;
  written.push_back(text);
  return true;
}

MCIERROR FakeMci::SendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params) {
  Call call{device, command, flags, "", 0};
  // MCI parameter blocks begin with dwCallback, so the generic struct can read it for any command;
  // only MCI_OPEN carries an element name.
  if (params) call.callback = static_cast<MCI_GENERIC_PARMS*>(params)->dwCallback;
  if (command == MCI_OPEN && params) {
    auto* open = static_cast<MCI_OPEN_PARMS*>(params);
    call.element = open->lpstrElementName;
    call.callback = open->dwCallback;
  }
  // Logged before the handler runs, so the call is on record whatever the handler answers.
  calls.push_back(call);
  if (handler) return handler(device, command, flags, params);
  return MCIERR_INVALID_DEVICE_ID;
}

bool FakeMci::GetErrorString(MCIERROR error, std::string& text) {
  if (error == MCIERR_INVALID_DEVICE_ID) {
    text = "Invalid device identifier.";
    return true;
  }
  if (error == MCIERR_FILE_NOT_FOUND) {
    text = "The specified file cannot be found.";
    return true;
  }
  return false;
}

bool FakeDisplay::Change(int w, int h) {
  // Refused attempts are recorded too. An accepted 800 by 600 becomes the current mode, named
  // "800x600".
  changes.emplace_back(w, h);
  if (!canChange) return false;
  current = DisplayMode{w, h, std::to_string(w) + "x" + std::to_string(h)};
  return true;
}

namespace {

class TrackedHost : public FakeWindowHost {
 public:
  TrackedHost(FakePlatform& p, CWnd& w, WindowSpec s) : FakeWindowHost(w, std::move(s)), platform(p) {
    platform.hosts.push_back(this);
  }
  ~TrackedHost() override { std::erase(platform.hosts, static_cast<FakeWindowHost*>(this)); }
  FakePlatform& platform;
};

class TrackedBrowser : public FakeBrowser {
 public:
  TrackedBrowser(FakePlatform& p, IWindowHost& h, IWebBrowserEvents& e, CWebBrowser2* r)
      : FakeBrowser(h, e, r), platform(p) {
    platform.browsers.push_back(this);
  }
  ~TrackedBrowser() override { std::erase(platform.browsers, static_cast<FakeBrowser*>(this)); }
  FakePlatform& platform;
};

}  // namespace

FakePlatform::FakePlatform() { SetPlatform(this); }

FakePlatform::~FakePlatform() {
  // Uninstalls only itself: if another platform has been installed since, that one stays in place.
  if (HasPlatform() && &Platform() == this) SetPlatform(nullptr);
}

std::unique_ptr<IWindowHost> FakePlatform::CreateWindowHost(CWnd& window, const WindowSpec& spec) {
  return std::make_unique<TrackedHost>(*this, window, spec);
}

std::unique_ptr<CWebBrowser2> FakePlatform::CreateBrowser(IWindowHost& host, IWebBrowserEvents& events,
                                                          CWebBrowser2* related) {
  return std::make_unique<TrackedBrowser>(*this, host, events, related);
}

std::unique_ptr<CActiveMovie3> FakePlatform::CreateMediaPlayer() { return std::make_unique<FakeMediaPlayer>(mediaLog); }

int FakePlatform::MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type) {
  messageBoxes.push_back({text, caption, type, owner});
  // The low four bits select the button set, so icon flags don't matter: 0x24 & 0x0F gives 4,
  // MB_YESNO. Every other set answers IDOK, even one with a Cancel button.
  if ((type & 0x0F) == MB_YESNO) return questionAnswer;
  return IDOK;
}

std::optional<std::string> FakePlatform::SaveFileDialog(const SaveFileRequest& request) {
  saveRequests.push_back(request);
  return saveAnswer;
}

// Matches by the window's address; null once its host has been destroyed, or if none was created
// here.
FakeWindowHost* FakePlatform::HostOf(CWnd& window) {
  for (auto* h : hosts)
    if (&h->window == &window) return h;
  return nullptr;
}

}  // namespace lumo::test

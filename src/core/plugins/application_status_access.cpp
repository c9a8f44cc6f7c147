/*
 * Answers plug-ins through a table of C functions: a slot turns the interface pointer back into
 * its object, calls one method and keeps the answer in storage of the calling thread. The URL, the
 * recorded title and the post data come from values stored under the lock. Document title, HTML,
 * plain text and selection are read from the attached browser, directly on the UI thread and
 * otherwise by a posted task that the caller waits for. Without an attached browser that has a
 * document, those reads answer null.
 */
#include "plugins/application_status_access.h"

#include <condition_variable>

#include "controls/web_browser.h"
#include "framework/platform.h"

namespace lumo {

// Kept apart from the object so that a posted read can outlive it: the task holds a weak pointer
// to this block and never touches the object itself. The lock is recursive, so a thread that
// already holds it can enter another method here.
struct CApplicationStatusAccess::Shared {
  std::recursive_mutex lock;
  CWebBrowser2* browser = nullptr;
};

// Plug-ins get a pointer to `iface`; the slot functions find the object through `self`.
struct CApplicationStatusAccess::Block {
  // Must stay the first member: FromInterface() casts the address of the interface to a Block,
  // which is right only at offset 0.
  lumo_status_access iface;
  CApplicationStatusAccess* self;
};

namespace {

// Answers handed to plug-ins: a copy per thread, valid until that thread's next query, so
// that the UI thread replacing a value never pulls text from under a reader.
struct ThreadAnswer {
  // All text queries share this one string, so a plug-in that asks for the URL and then the title
  // must copy the URL first. Post data has its own storage and survives a text query.
  std::string text;
  std::vector<unsigned char> bytes;
  lumo_post_data postData{};
};

ThreadAnswer& Answer() {
  thread_local ThreadAnswer answer;
  return answer;
}

// Nullopt becomes a null pointer but an empty string becomes a pointer to "", so the caller can
// tell "not available" from "empty".
const char* AnswerText(std::optional<std::string> text) {
  if (!text) return nullptr;
  ThreadAnswer& answer = Answer();
  answer.text = std::move(*text);
  return answer.text.c_str();
}

const lumo_post_data* AnswerPostData(std::optional<std::vector<unsigned char>> bytes) {
  if (!bytes) return nullptr;
  ThreadAnswer& answer = Answer();
  answer.bytes = std::move(*bytes);
  answer.postData.bytes = answer.bytes.data();
  answer.postData.length = answer.bytes.size();
  return &answer.postData;
}

// What a document read posted to the UI thread leaves for the thread that waits for it. It
// lives on the heap: a read that finishes after the waiter gave up still has somewhere to write.
struct PendingRead {
  std::mutex mutex;
  std::condition_variable done;
  // Separate from the result because nullopt is also a valid outcome of a finished read.
  bool finished = false;
  std::optional<std::string> result;
};

}  // namespace

// The method is a template argument, so each instance is a plain function that fits the C table.
// Methods that return a plain string convert to a filled optional and so never answer null.
template <auto Method>
static auto TextSlot(lumo_status_access* iface) -> const char* {
  if (iface == nullptr) return nullptr;
  return AnswerText((CApplicationStatusAccess::FromInterface(iface)->*Method)());
}

template <auto Method>
static auto PostDataSlot(lumo_status_access* iface) -> const lumo_post_data* {
  if (iface == nullptr) return nullptr;
  return AnswerPostData((CApplicationStatusAccess::FromInterface(iface)->*Method)());
}

static void DestroySlot(lumo_status_access*) {
  // The object belongs to the host; a plug-in calling this entry changes nothing.
}

// Entries are matched by position to the struct in the plug-in header; a swapped pair of the same
// type would still compile.
static const lumo_status_access_vtable kStatusTable = {
    &TextSlot<&CApplicationStatusAccess::CurrentUrl>,
    &PostDataSlot<&CApplicationStatusAccess::CurrentPostData>,
    &TextSlot<&CApplicationStatusAccess::CurrentTitle>,
    &TextSlot<&CApplicationStatusAccess::CurrentHtmlString>,
    &TextSlot<&CApplicationStatusAccess::CurrentPlainText>,
    &TextSlot<&CApplicationStatusAccess::CurrentSelectText>,
    &TextSlot<&CApplicationStatusAccess::HostUrl>,
    &PostDataSlot<&CApplicationStatusAccess::HostPostData>,
    &TextSlot<&CApplicationStatusAccess::HostTitle>,
    &TextSlot<&CApplicationStatusAccess::HostHtmlString>,
    &TextSlot<&CApplicationStatusAccess::HostPlainText>,
    &TextSlot<&CApplicationStatusAccess::HostSelectText>,
    &DestroySlot,
};

CApplicationStatusAccess::CApplicationStatusAccess()
    : shared_(std::make_shared<Shared>()), block_(std::make_unique<Block>()) {
  block_->iface.vtable = &kStatusTable;
  block_->iface.zero = 0;
  block_->iface.installDirectory = nullptr;
  block_->self = this;
}

// Waits for a read in progress on another thread. A task that has already locked its weak pointer
// then finds no browser and answers nullopt.
CApplicationStatusAccess::~CApplicationStatusAccess() {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  shared_->browser = nullptr;
}

lumo_status_access* CApplicationStatusAccess::Interface() { return &block_->iface; }

CApplicationStatusAccess* CApplicationStatusAccess::FromInterface(lumo_status_access* iface) {
  return reinterpret_cast<Block*>(iface)->self;
}

void CApplicationStatusAccess::SetInstallDirectory(const std::string& installDir) {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  // Each string is allocated on its own, so growth of the vector moves only the owning pointers
  // and not the text.
  installDirectories_.push_back(std::make_unique<std::string>(installDir));
  block_->iface.installDirectory = installDirectories_.back()->c_str();
}

void CApplicationStatusAccess::SetCurrentResource(const std::string& title, const std::string& url,
                                                  const std::vector<unsigned char>* postData) {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  url_ = url;
  title_ = title;
  if (postData)
    postData_ = *postData;
  else
    postData_.clear();
}

void CApplicationStatusAccess::AttachBrowser(CWebBrowser2* browser) {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  shared_->browser = browser;
}

CWebBrowser2* CApplicationStatusAccess::AttachedBrowser() const {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  return shared_->browser;
}

void CApplicationStatusAccess::SetUiReadTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  uiReadTimeout_ = timeout;
}

std::chrono::milliseconds CApplicationStatusAccess::UiReadTimeout() const {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  return uiReadTimeout_;
}

// No resource provider is ever registered, so every Current* query answers what the host
// itself knows.
std::string CApplicationStatusAccess::CurrentUrl() { return HostUrl(); }
std::optional<std::vector<unsigned char>> CApplicationStatusAccess::CurrentPostData() { return HostPostData(); }
std::optional<std::string> CApplicationStatusAccess::CurrentHtmlString() { return HostHtmlString(); }
std::optional<std::string> CApplicationStatusAccess::CurrentPlainText() { return HostPlainText(); }
std::optional<std::string> CApplicationStatusAccess::CurrentSelectText() { return HostSelectText(); }

// The title recorded with the page, not the document's: unlike HostTitle() it needs neither a
// browser nor the UI thread, and the two can differ.
std::string CApplicationStatusAccess::CurrentTitle() {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  return title_;
}

std::string CApplicationStatusAccess::HostUrl() {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  return url_;
}

std::optional<std::vector<unsigned char>> CApplicationStatusAccess::HostPostData() {
  std::lock_guard<std::recursive_mutex> lock(shared_->lock);
  // A page recorded with null and one recorded with empty post data are alike here: both answer
  // "not available".
  if (postData_.empty()) return std::nullopt;
  return postData_;
}

std::optional<std::string> CApplicationStatusAccess::HostTitle() { return ReadDocument(DocumentPart::Title); }
std::optional<std::string> CApplicationStatusAccess::HostHtmlString() { return ReadDocument(DocumentPart::BodyHtml); }
std::optional<std::string> CApplicationStatusAccess::HostPlainText() { return ReadDocument(DocumentPart::PlainText); }
std::optional<std::string> CApplicationStatusAccess::HostSelectText() { return ReadDocument(DocumentPart::Selection); }

std::optional<std::string> CApplicationStatusAccess::ReadOnUiThread(Shared& shared, DocumentPart part) {
  // Held through the browser call, so AttachBrowser() on another thread cannot detach the browser
  // in the middle of a read.
  std::lock_guard<std::recursive_mutex> lock(shared.lock);
  CWebBrowser2* browser = shared.browser;
  if (browser == nullptr || !browser->HasDocument()) return std::nullopt;
  switch (part) {
    case DocumentPart::Title: return browser->GetTitle();
    case DocumentPart::BodyHtml: return browser->GetBodyOuterHtml();
    case DocumentPart::PlainText: return browser->GetPlainText();
    case DocumentPart::Selection: return browser->GetSelectedText();
  }
  return std::nullopt;
}

std::optional<std::string> CApplicationStatusAccess::ReadDocument(DocumentPart part) {
  // The UI thread must not take the waiting path: it would block the very loop that has to run the
  // task, until the timeout. Without a platform there is no loop to post to.
  if (!HasPlatform() || Platform().Loop().IsUiThread()) return ReadOnUiThread(*shared_, part);

  std::chrono::milliseconds timeout;
  {
    std::lock_guard<std::recursive_mutex> lock(shared_->lock);
    if (shared_->browser == nullptr) return std::nullopt;  // nothing to wait for
    timeout = uiReadTimeout_;
  }
  // The engine may only be asked on the UI thread. The lock is not held while waiting: the UI
  // thread takes it for every update and for the read itself.
  auto pending = std::make_shared<PendingRead>();
  // A strong pointer would keep the shared block alive for as long as the task is queued; with a
  // weak one, a task that runs after destruction just reports nullopt.
  std::weak_ptr<Shared> weakShared = shared_;
  Platform().Loop().Post([pending, weakShared, part] {
    std::optional<std::string> result;
    if (auto shared = weakShared.lock()) result = ReadOnUiThread(*shared, part);
    {
      // The flag is set under the mutex the waiter checks it with, so the wake-up cannot fall
      // between its check and its sleep.
      std::lock_guard<std::mutex> lock(pending->mutex);
      pending->result = std::move(result);
      pending->finished = true;
    }
    pending->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(pending->mutex);
  // The predicate covers spurious wake-ups and a read that finished before the wait began. After a
  // timeout, 2000 ms by default, the caller gets the same nullopt as for a missing document, and
  // the late result is freed with the task.
  if (!pending->done.wait_for(lock, timeout, [&] { return pending->finished; })) return std::nullopt;
  return std::move(pending->result);
}

}  // namespace lumo

/*
 * Opens plug-in libraries, binds them to the host's event window and status interface, and calls
 * their exports for the rest of the program. LoadRegistry fills records_ and then probes each
 * record, which leaves the resident plug-ins loaded; others stay closed until LoadPlugin is
 * called. The calling methods load nothing themselves: they use the handle kept in the record, and
 * a record without one is passed over. Exports are looked up again at each call, so no function
 * pointer outlives its library.
 */
#include "plugins/plugin_manager.h"

#include <dlfcn.h>

#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/platform.h"
#include "framework/trace.h"
#include "lumo/plugin.h"
#include "plugins/plugin_event_window.h"

namespace lumo {

namespace {

// Looks an export up by name, every time it is needed (a library may lack any of them).
template <class Fn>
Fn Export(void* library, const char* name) {
  // A null library is let through so that callers can pass a record's handle without asking
  // whether it is loaded. An unloaded library and a missing export then look the same to them:
  // null.
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Fn>(dlsym(library, name));
}

// Plug-ins answer a truth value in the lowest byte of an int.
bool Truth(int value) { return (value & 0xFF) != 0; }

// Post data in the form the plug-in interface passes it; null when there is none.
class PostDataArgument {
 public:
  // Only the address and length of the bytes are taken, so the vector must stay alive and
  // unchanged during the plug-in call. An empty vector still gives a non-null record with length
  // 0, which the plug-in can tell from no post data.
  explicit PostDataArgument(const std::vector<unsigned char>* postData) {
    if (postData) {
      data_.bytes = postData->data();
      data_.length = postData->size();
    }
    pointer_ = postData ? &data_ : nullptr;
  }
  const lumo_post_data* get() const { return pointer_; }

 private:
  lumo_post_data data_{};
  const lumo_post_data* pointer_ = nullptr;
};

// Only the first "%s" is replaced, and the inserted value is not searched again, so a "%s" within
// a file name stays as it is. A format without "%s" comes back unchanged.
std::string FormatMessage(const std::string& format, const std::string& value) {
  std::string text = format;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

// The event window gets a function rather than a string because LoadRegistry changes basePath_
// later; each call reads the current value.
CPluginManager::CPluginManager()
    : status_(std::make_unique<CApplicationStatusAccess>()),
      eventWindow_(std::make_unique<CPluginEventWindow>([this] { return basePath_; })) {}

// The libraries are closed here in the body, before the members are destroyed, so the event window
// and status interface handed to plug-ins still exist while a library's own unload code runs.
CPluginManager::~CPluginManager() {
  for (PluginRecord& record : records_) {
    if (record.libraryHandle == nullptr) continue;
    dlclose(record.libraryHandle);
    record.libraryHandle = nullptr;
    Trace::Emit("plugin.unload", {{"name", record.pluginName}, {"reason", "exit"}});
  }
}

bool CPluginManager::LoadRegistry(const std::string& basePath) {
  basePath_ = basePath;
  Report("The plug-in base path is %s", basePath_);
  bool refused = false;
  std::vector<PluginRecord> read = ReadPluginRegistry(basePath_, &refused);
  if (refused)
    Report("The plug-in registry file %s is too large and was not read", basePath_ + "\\" + kRegistryFileName);
  // True means that the registry gave at least one record; it says nothing about whether a library
  // could be loaded.
  const bool listed = !read.empty();
  for (PluginRecord& record : read) records_.push_back(std::move(record));
  RunStartupProbe();
  return listed;
}

const std::string& CPluginManager::BasePath() const { return basePath_; }

bool CPluginManager::FindPluginForUrl(const std::string& url, std::string& name) const {
  return lumo::FindPluginForUrl(records_, url, name);
}

// The pointer leads into records_, so it holds only until the vector grows. Of several records
// with one name, the first is found.
PluginRecord* CPluginManager::FindRecord(const std::string& name) {
  for (PluginRecord& record : records_)
    if (record.pluginName == name) return &record;
  return nullptr;
}

void CPluginManager::Report(const std::string& format, const std::string& value) {
  // The texts are the shell's own, in the reader's language; the value is the title's.
  if (errorReport_) AfxMessageBox(FormatMessage(Tr(format.c_str()), value));
}

bool CPluginManager::LoadPlugin(const std::string& name) {
  PluginRecord* record = FindRecord(name);
  if (record == nullptr) {
    Trace::Emit("plugin.load", {{"name", name}, {"ok", false}, {"error", "no such plug-in"}});
    return false;
  }
  // dlopen counts its opens, so a second one would need a second dlclose before the library is
  // really released. Refusing it keeps one open per stored handle.
  if (record->libraryHandle != nullptr) {
    Trace::Emit("plugin.load",
                {{"name", name}, {"file", record->dllFileName}, {"ok", false}, {"error", "already loaded"}});
    Report("The plug-in %s is loaded already", name);
    return false;
  }

  const std::string file = basePath_ + "\\" + record->dllFileName;
  // A library of a disc image is loaded from a copy taken out into the scratch directory.
  auto resolved = MaterializeTitleFile(file);
  void* library = nullptr;
  // Both ways to fail share the exit below: this text stands when no path was resolved, and the
  // loader's message replaces it when dlopen was tried.
  std::string error = "file not found";
  if (resolved) {
    // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
    // later call. RTLD_LOCAL keeps its symbols out of the lookup for other libraries, which
    // matters because plug-ins export the same names.
    library = dlopen(resolved->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      error = reason ? reason : "cannot be loaded";
    }
  }
  if (library == nullptr) {
    Trace::Emit("plugin.load", {{"name", name}, {"file", file}, {"ok", false}, {"error", error}});
    Report("The plug-in %s could not be loaded", name);
    return false;
  }
  record->libraryHandle = library;
  Trace::Emit("plugin.load", {{"name", name}, {"file", file}, {"path", resolved->string()}, {"ok", true}});

  // Each of the three exports is optional. Initialisation comes first, and a false answer is only
  // reported: the attach calls still follow, and LoadPlugin answers true because the library is
  // open.
  if (auto initialize = Export<lumo_InitializeComponent_fn>(library, LUMO_EXPORT_INITIALIZE_COMPONENT)) {
    // Plug-ins open this file themselves, so they get a path the file system understands.
    const std::string initPath = ResolvePathForWriting(basePath_ + "\\" + record->initFileName).string();
    Trace::Emit("plugin.call", {{"name", name}, {"export", LUMO_EXPORT_INITIALIZE_COMPONENT}, {"args", initPath}});
    const bool ready = Truth(initialize(initPath.c_str()));
    Trace::Emit("plugin.answer", {{"name", name}, {"export", LUMO_EXPORT_INITIALIZE_COMPONENT}, {"ok", ready}});
    if (!ready) Report("The plug-in %s could not be initialised", name);
  }
  if (auto attachWindow = Export<lumo_AttachEventRecieveWindow_fn>(library, LUMO_EXPORT_ATTACH_EVENT_WINDOW)) {
    Trace::Emit("plugin.call", {{"name", name}, {"export", LUMO_EXPORT_ATTACH_EVENT_WINDOW}});
    attachWindow(eventWindow_->PluginHandle());
  }
  if (auto attachStatus =
          Export<lumo_AttachApplicationStatusAccessInterface_fn>(library, LUMO_EXPORT_ATTACH_STATUS_ACCESS)) {
    Trace::Emit("plugin.call", {{"name", name}, {"export", LUMO_EXPORT_ATTACH_STATUS_ACCESS}});
    attachStatus(status_->Interface());
  }
  return true;
}

bool CPluginManager::UnloadPlugin(const std::string& name) {
  PluginRecord* record = FindRecord(name);
  if (record == nullptr || record->libraryHandle == nullptr) return false;
  // The handle is cleared only after dlclose succeeds. When it fails, the record still counts as
  // loaded, and LoadPlugin goes on refusing it.
  if (dlclose(record->libraryHandle) != 0) {
    const char* reason = dlerror();
    Trace::Emit("plugin.unload", {{"name", name}, {"ok", false}, {"error", reason ? reason : ""}});
    return false;
  }
  record->libraryHandle = nullptr;
  Trace::Emit("plugin.unload", {{"name", name}, {"ok", true}});
  return true;
}

// Loads each plug-in, asks which interfaces it supports, and unloads it; a resident one is then
// loaded a second time and kept. A plug-in that says yes to both questions gets 1 | 2 = 3, and 3 &
// 2 is not zero, so it stays. One that says yes only to the first gets 1 and stays closed.
void CPluginManager::RunStartupProbe() {
  for (size_t i = 0; i < records_.size(); ++i) {
    const std::string name = records_[i].pluginName;
    const bool loaded = LoadPlugin(name);
    std::uint32_t flags = 0;
    if (loaded) {
      PluginRecord* probed = FindRecord(name);  // the record the library was loaded into
      void* library = probed ? probed->libraryHandle : nullptr;
      if (auto compatible = Export<lumo_IsCompatibleWithInterface_fn>(library, LUMO_EXPORT_IS_COMPATIBLE)) {
        Trace::Emit("plugin.call", {{"name", name}, {"export", LUMO_EXPORT_IS_COMPATIBLE}, {"args", "1"}});
        if (Truth(compatible(LUMO_INTERFACE_BASIC))) flags |= kCompatInterface1;
        Trace::Emit("plugin.call", {{"name", name}, {"export", LUMO_EXPORT_IS_COMPATIBLE}, {"args", "2"}});
        if (Truth(compatible(LUMO_INTERFACE_RESIDENT))) flags |= kCompatResident;
      }
      UnloadPlugin(name);
    }
    // A plug-in that failed to load or lacks the export gets 0, so NotifyAction passes it over.
    records_[i].compatFlags = flags;
    Trace::Emit("plugin.probe", {{"name", name}, {"flags", flags}, {"loaded", loaded}});
    if (flags & kCompatResident) {
      if (LoadPlugin(name)) PassComponentIdName(name);
    }
  }
}

// Goes through all records of that name, not just the first; those without an open library drop
// out because Export answers null.
void CPluginManager::PassComponentIdName(const std::string& name) {
  for (PluginRecord& record : records_) {
    if (record.pluginName != name) continue;
    if (auto setName = Export<lumo_SetComponentIdName_fn>(record.libraryHandle, LUMO_EXPORT_SET_COMPONENT_ID_NAME)) {
      Trace::Emit("plugin.call", {{"name", name}, {"export", LUMO_EXPORT_SET_COMPONENT_ID_NAME}, {"args", name}});
      setName(name.c_str());
    }
  }
}

// The plug-in must be loaded already. If no record of that name offers the export, action and
// resultText keep what the caller put in them, so the caller should set both beforehand. If
// several records answer, the last answer stays.
void CPluginManager::CallProcessUrl(const std::string& name, const std::string& url, std::int32_t* action,
                                    const std::vector<unsigned char>* postData, std::string& resultText) {
  std::int32_t unusedAction = 0;
  // The plug-in and the trace below both use this address, so a caller that wants no action still
  // needs a real one behind it.
  if (action == nullptr) action = &unusedAction;
  for (PluginRecord& record : records_) {
    if (record.pluginName != name) continue;
    auto processUrl = Export<lumo_ProcessUrl_fn>(record.libraryHandle, LUMO_EXPORT_PROCESS_URL);
    if (processUrl == nullptr) continue;
    PostDataArgument post(postData);
    Trace::Emit(
        "plugin.call",
        {{"name", name}, {"export", LUMO_EXPORT_PROCESS_URL}, {"url", url}, {"postData", post.get() != nullptr}});
    const char* answer = processUrl(url.c_str(), action, post.get());
    resultText = answer ? answer : "";  // copied at once: the plug-in may reuse its buffer
    Trace::Emit("plugin.answer",
                {{"name", name}, {"action", *action}, {"text", resultText}, {"null", answer == nullptr}});
  }
}

// Every loaded resident plug-in is told, even after one has answered true; the result is true if
// at least one did.
bool CPluginManager::NotifyAction(const std::string& url, const std::string& title,
                                  const std::vector<unsigned char>* postData) {
  if (records_.empty()) return false;
  bool any = false;
  PostDataArgument post(postData);
  for (PluginRecord& record : records_) {
    if ((record.compatFlags & kCompatResident) == 0) continue;
    auto recordAction = Export<lumo_RecordAction_fn>(record.libraryHandle, LUMO_EXPORT_RECORD_ACTION);
    if (recordAction == nullptr) continue;
    Trace::Emit("plugin.call",
                {{"name", record.pluginName}, {"export", LUMO_EXPORT_RECORD_ACTION}, {"url", url}, {"title", title}});
    if (Truth(recordAction(url.c_str(), title.c_str(), post.get()))) any = true;
  }
  return any;
}

CApplicationStatusAccess& CPluginManager::Status() { return *status_; }

HWND CPluginManager::EventWindow() const { return eventWindow_->GetSafeHwnd(); }

bool CPluginManager::PostWrite(std::string text) { return eventWindow_->PostWrite(std::move(text)); }

void CPluginManager::SetErrorReport(bool on) { errorReport_ = on; }

void CPluginManager::SetEventTarget(std::function<IPluginEventTarget*()> target) {
  eventWindow_->SetEventTarget(std::move(target));
}

void CPluginManager::AttachBrowser(CWebBrowser2* browser) { status_->AttachBrowser(browser); }

}  // namespace lumo

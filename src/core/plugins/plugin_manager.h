// CPluginManager: the plug-in host. Reads the registry file, loads and binds plug-in
// libraries, calls them for the dispatcher, embeds the status interface handed to them and
// owns the hidden event window through which plug-ins post their requests.
//
// The event window exists from construction on (EventWindow() is valid at once); it hands
// requests to the target set with SetEventTarget. Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/window.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_registry.h"

namespace lumo {

class CPluginEventWindow;
class CWebBrowser2;
class IPluginEventTarget;

class CPluginManager {
 public:
  CPluginManager();
  ~CPluginManager();  // releases every loaded library (no export is called)
  CPluginManager(const CPluginManager&) = delete;
  CPluginManager& operator=(const CPluginManager&) = delete;

  // Reads <basePath>\AddIn.ini into the record list and runs the start-up probe.
  bool LoadRegistry(const std::string& basePath);
  const std::string& BasePath() const;

  bool FindPluginForUrl(const std::string& url, std::string& name) const;
  bool LoadPlugin(const std::string& name);
  bool UnloadPlugin(const std::string& name);
  void PassComponentIdName(const std::string& name);
  void CallProcessUrl(const std::string& name, const std::string& url, std::int32_t* action,
                      const std::vector<unsigned char>* postData, std::string& resultText);
  bool NotifyAction(const std::string& url, const std::string& title, const std::vector<unsigned char>* postData);

  CApplicationStatusAccess& Status();
  // The plug-in event window: the handle plug-ins and the dispatcher post requests to.
  HWND EventWindow() const;
  // The host's own write request (a ProcessUrl answer of LUMO_ACTION_WRITE): the text is kept
  // by the request until it has been written or dropped. False when it is refused (no UI loop,
  // a full queue).
  bool PostWrite(std::string text);

  // While on, load failures and the base path are shown in message boxes (the error-report
  // switch of the application).
  void SetErrorReport(bool on);
  // Who the event window's requests act on: the launcher's main window (null drops them).
  void SetEventTarget(std::function<IPluginEventTarget*()> target);
  // Same as Status().AttachBrowser(browser): the document the status interface reads.
  void AttachBrowser(CWebBrowser2* browser);

  const std::vector<PluginRecord>& Records() const { return records_; }

 private:
  PluginRecord* FindRecord(const std::string& name);
  void Report(const std::string& format, const std::string& value);
  void RunStartupProbe();

  std::unique_ptr<CApplicationStatusAccess> status_;
  std::string basePath_ = "Component";
  std::vector<PluginRecord> records_;
  std::unique_ptr<CPluginEventWindow> eventWindow_;
  bool errorReport_ = false;
};

}  // namespace lumo

// CPluginManager: the plug-in host. Reads the registry file, loads and binds plug-in
// libraries, calls them for the dispatcher, embeds the status interface handed to them and
// owns the hidden event window through which plug-ins post their requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/window.h"

namespace lumo {

class CApplicationStatusAccess;

class CPluginManager {
 public:
  CPluginManager();
  ~CPluginManager();

  // Reads <basePath>/AddIn.ini into the record list and runs the start-up probe.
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
};

}  // namespace lumo

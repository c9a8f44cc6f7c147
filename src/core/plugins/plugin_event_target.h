// What the plug-in event window needs of the main window: its browser control (to navigate
// it and write into its document) and its highlight state. The launcher's main window
// implements it.
#pragma once

#include <string>
#include <vector>

namespace lumo {

class CWebBrowser2;

class IPluginEventTarget {
 public:
  virtual ~IPluginEventTarget() = default;
  virtual CWebBrowser2* TargetBrowser() = 0;
  // Empties the highlight term list, appends `terms` and sets the highlight-pending flag.
  virtual void SetHighlightTerms(const std::vector<std::string>& terms) = 0;
};

}  // namespace lumo

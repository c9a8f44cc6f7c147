// Starting things on the desktop through GIO: documents and folders open with their default
// application, programs start from an argument vector (never through a shell).
#pragma once

#include "framework/platform.h"

namespace lumo {

class GtkShell : public IShell {
 public:
  bool OpenDocument(const std::string& path) override;
  bool Spawn(const std::vector<std::string>& argv, const std::string& workingDirectory) override;
  bool ExploreFolder(const std::string& path) override;
};

}  // namespace lumo

// Helpers of the platform test programs, which run the real UI loop under a private X server.
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "framework/platform.h"

namespace lumo::test {

// Runs the UI loop until `done` or the timeout; answers done().
inline bool Pump(const std::function<bool()>& done, int ms = 8000) {
  bool timedOut = false;
  // A tick, so that a condition that changes without a UI event is looked at again.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  guint id = g_timeout_add(
      ms,
      [](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  Platform().Loop().RunUntil([&] { return done() || timedOut; });
  if (!timedOut) g_source_remove(id);
  g_source_remove(tick);
  return done();
}

// Runs the UI loop for `ms` milliseconds.
inline void Settle(int ms) {
  Pump([] { return false; }, ms);
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace lumo::test

// The UI loop on GLib's default main context: the one GTK and WebKitGTK run on.
#pragma once

#include <thread>

#include "framework/platform.h"

namespace lumo {

class GtkUiLoop : public IUiLoop {
 public:
  // Must be constructed on the thread that runs GTK.
  GtkUiLoop();
  // Each task becomes its own idle source on the default context. Sources of one priority are
  // dispatched in the order they were attached, also by a nested iteration that a running task
  // starts, so posting order is kept.
  void Post(std::function<void()> task) override;
  void RunUntil(const std::function<bool()>& done) override;
  void Wakeup() override;
  bool IsUiThread() const override { return std::this_thread::get_id() == uiThread_; }

 private:
  std::thread::id uiThread_;
};

}  // namespace lumo

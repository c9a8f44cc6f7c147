// CWnd: something that has a window handle and receives messages. Handles are plain numbers;
// a message posted to a handle whose window is gone is dropped, so late notifications for a
// closed window are lost without harm.
#pragma once

#include <memory>

#include "framework/platform.h"
#include "framework/win_types.h"

namespace lumo {

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return hwnd_; }

  // Handles a posted or sent message. The default answers 0.
  virtual LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam);
  // Sees key and mouse input before the window's controls do; true drops the message.
  virtual bool PreTranslateMessage(const Msg& msg);

  IWindowHost* Host() const { return host_.get(); }

  // The window that `hwnd` names, or null. UI thread only.
  static CWnd* FromHandle(HWND hwnd);

  // Posts a message to the window's queue; safe from any thread. Answers false when there is
  // no platform. The message is dropped if the window no longer exists when it is handled.
  static bool PostMessage(HWND hwnd, unsigned message, WPARAM wParam, LPARAM lParam);
  // Calls the window's WindowProc at once (UI thread); 0 when the window does not exist.
  static LRESULT SendMessage(HWND hwnd, unsigned message, WPARAM wParam, LPARAM lParam);

 protected:
  // Creates the platform window (IWindowHost) for this object.
  void CreateHost(const WindowSpec& spec);
  void DestroyHost();

 private:
  HWND hwnd_;
  std::unique_ptr<IWindowHost> host_;
};

}  // namespace lumo

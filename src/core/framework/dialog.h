// CDialog: a window run modally inside the handler of the window that opened it. DoModal
// creates the window, lets the subclass create its controls (DoDataExchange) and lay itself
// out (OnInitDialog), shows it and runs a nested loop until EndDialog.
#pragma once

#include <string>

#include "framework/window.h"

namespace lumo {

class CDialog : public CWnd {
 public:
  // `templateSize` is the size of the dialog template in pixels; `parent` may be null.
  CDialog(std::string className, Size templateSize, CWnd* parent);
  ~CDialog() override;

  int DoModal();
  void EndDialog(int result);
  bool IsRunning() const { return running_; }
  CWnd* GetParent() const { return parent_; }
  const std::string& ClassName() const { return className_; }

  // Window placement, all in screen pixels.
  void SetWindowPos(const Rect& rect);
  Rect GetWindowRect() const;
  // Centres the window over `over` (its window rectangle), or over the screen when null.
  void CenterWindow(CWnd* over);

  bool PreTranslateMessage(const Msg& msg) override;                            // Escape: OnCancel; Enter: OnOK
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;  // WM_CLOSE: OnCancel

  // The window that opens child windows when they have no parent: the dialog currently
  // running innermost. Null when no dialog runs.
  static CDialog* ActiveDialog();
  // How many dialogs are running modally, one inside the other.
  static int ModalDepth();

 protected:
  virtual void DoDataExchange() {}  // create and bind the controls
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Called after the modal run has ended, before the window is destroyed.
  virtual void OnDestroy() {}

  // The window shows a black background where nothing covers it (the launcher's backdrop).
  bool blackBackground = false;

 private:
  std::string className_;
  Size templateSize_;
  CWnd* parent_;
  bool running_ = false;
  bool ended_ = false;
  int result_ = -1;
  CDialog* previousActive_ = nullptr;
};

}  // namespace lumo

// CDialog: a window run modally inside the handler of the window that opened it. DoModal
// creates the window, lets the subclass create its controls (DoDataExchange) and lay itself
// out (OnInitDialog), shows it and runs a nested loop until EndDialog.
//
// Create shows the same window modeless instead: no loop of its own, the windows below keep
// their input, and the caller goes on at once. Its end is reported to the caller once no
// handler of the window is running any more, and it ends with its owner's window.
#pragma once

#include <functional>
#include <string>

#include "framework/window.h"

namespace lumo {

class CDialog : public CWnd {
 public:
  // `templateSize` is the size of the dialog template in pixels; `parent` may be null.
  CDialog(std::string className, Size templateSize, CWnd* parent);
  ~CDialog() override;

  int DoModal();
  // Shows the window modeless, above `owner` (the dialog running innermost when null); false
  // when it cannot be made. Once EndDialog has been called, `ended` is called from the loop,
  // after every handler of this window has returned; the window stays until DestroyWindow (or
  // the destructor). A modeless window is ended, and `ended` called, when its owner's window
  // goes away.
  bool Create(CWnd* owner, std::function<void()> ended);
  void DestroyWindow();
  bool IsModeless() const { return modeless_; }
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

  // Held by a handler that may run a nested loop (a window it opens): a modeless window ended
  // meanwhile is reported ended only when the outermost such handler returns.
  class HandlerScope {
   public:
    explicit HandlerScope(CDialog& dialog);
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

   private:
    HWND hwnd_;
  };

 private:
  // Makes this dialog's window: modal (the windows below take no input until it ends) or not.
  void CreateWindowOf(CWnd* owner, bool modal);
  // Ends the windows it owns, then its own: OnDestroy, the trace, the platform's window.
  void EndWindow();
  // Ends and reports the modeless windows whose owner is this window, which goes away.
  void EndOwnedWindows();
  // Reports a modeless window's end from the loop, unless a handler of it still runs.
  void PostEnded();
  void ReportEnded();

  std::string className_;
  Size templateSize_;
  CWnd* parent_;
  bool running_ = false;
  bool ended_ = false;
  int result_ = -1;
  CDialog* previousActive_ = nullptr;
  bool modeless_ = false;
  bool reported_ = false;
  HWND owner_ = 0;  // a modeless window's owner
  int handlers_ = 0;
  std::function<void()> whenEnded_;
};

}  // namespace lumo

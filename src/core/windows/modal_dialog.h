// showModalDialog and showModelessDialog of IE-era pages: a frameless popup of the shell, sized
// and placed by the features text (dialogWidth, dialogHeight, dialogLeft, dialogTop, center),
// whose page reads the opener's arguments and hands back a return value. Arguments and the
// value are JSON text; the rules here never look inside them.
//
// The page's side and the waiting are the platform's: the opener's script asks for the dialog
// and is answered only when Run() has returned, which is what makes the dialog modal for it.
// A modeless dialog (OpenModeless) is the same popup shown without a run of its own: the
// opener's page is answered at once and both windows keep taking input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "windows/popup_browser_dlg.h"

namespace lumo {

struct DialogFeatures {
  // The page area; IE's defaults where the features say nothing.
  int width = 400;
  int height = 300;
  // A screen position, -1 where none was given (the window is then centred on that axis).
  int left = -1;
  int top = -1;
  bool center = true;
};

// Reads "dialogWidth:300px; dialogHeight:20em; center:yes" (also with "=" and ","; lengths in
// px, em, pt, in, cm or plain numbers; names in any letter case; unknown names ignored).
DialogFeatures ParseDialogFeatures(std::string_view features);

struct ModalDialogRequest {
  std::string url;        // the dialog's page, an absolute address
  std::string arguments;  // JSON text of dialogArguments ("null" when none)
  std::string features;
  std::string opener;  // the address of the page that asked
  bool modal = true;
  // The rights of the page that asked (its origin is the title's): the dialog starts with them.
  bool fromTitlePage = false;
};

// The value of the field `name` of an application/x-www-form-urlencoded body ("" when absent).
std::string FormField(std::string_view formBody, std::string_view name);

// Reads the page's request, a form body with the fields url, args, features and opener.
ModalDialogRequest ParseModalDialogRequest(std::string_view formBody);

class CModalDialog {
 public:
  explicit CModalDialog(ModalDialogRequest request);
  ~CModalDialog();
  CModalDialog(const CModalDialog&) = delete;
  CModalDialog& operator=(const CModalDialog&) = delete;

  // Runs the dialog's window modally over whatever window runs now and answers the page's
  // returnValue as JSON text ("" when the page set none).
  std::string Run();

  // Shows a modeless dialog above `opener` (the window whose page asked; null: the window
  // running innermost) and returns at once. It ends with window.close(), Escape or Enter in
  // its page, or when the opener's window goes away; false when it could not be shown.
  static bool OpenModeless(ModalDialogRequest request, CWnd* opener);

  const ModalDialogRequest& Request() const { return request_; }
  const std::string& Arguments() const { return request_.arguments; }
  void SetReturnValue(std::string json) { returnValue_ = std::move(json); }
  // The dialog window's browser control, null before it is made and after it is gone.
  CWebBrowser2* Browser() const { return popup_.browser.get(); }
  const CPopupBrowserDlg& Window() const { return popup_; }

  // The dialogs running now, outermost first. UI thread only.
  static const std::vector<CModalDialog*>& Running();
  // The running dialog whose window shows `browser`, or null.
  static CModalDialog* ForBrowser(const CWebBrowser2* browser);

 private:
  // Sizes, places and addresses the popup from the request; traces the opening.
  void Prepare();
  // A modeless dialog's end: traced, and the dialog deleted.
  void EndModeless();

  ModalDialogRequest request_;
  std::string returnValue_;
  CPopupBrowserDlg popup_;
};

}  // namespace lumo

/*
 * Looks up the text of an MCI error code and shows it, either in a plain box or with a beep and a
 * caption.
 */
#include "media/mci_error.h"

#include "framework/platform.h"

namespace lumo {

// Needs a platform to ask.
std::string MciErrorText(MCIERROR error) {
  std::string text;
  if (!Platform().Mci().GetErrorString(error, text)) text = "Unknown Error";
  return text;
}

void ShowMciError(MCIERROR error, MciErrorBox box) {
  if (error == 0 || !HasPlatform()) return;
  const std::string text = MciErrorText(error);
  if (box == MciErrorBox::Plain) {
    AfxMessageBox(text, MB_OK);
    return;
  }
  Platform().MessageBeep(MB_ICONEXCLAMATION);
  MessageBoxA(AppMainWindow(), text, "MCI Error", MB_ICONEXCLAMATION);
}

}  // namespace lumo

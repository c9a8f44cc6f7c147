#include "windows/window_stack.h"

#include <algorithm>

#include "framework/dialog.h"

namespace lumo {

int CWindowStack::Depth() const { return CDialog::ModalDepth(); }

void CWindowStack::PopPopup(CPopupBrowserDlg& popup) {
  // Popups end innermost first; the search only guards against a run that ended out of turn.
  auto at = std::find(popups_.rbegin(), popups_.rend(), &popup);
  if (at != popups_.rend()) popups_.erase(std::next(at).base());
}

void CWindowStack::RemoveModeless(CPopupBrowserDlg& popup) { std::erase(modeless_, &popup); }

CWindowStack& Windows() {
  static CWindowStack stack;
  return stack;
}

}  // namespace lumo

#include "windows/modal_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "framework/text.h"
#include "framework/trace.h"
#include "shell/shell_context.h"

namespace lumo {

namespace {

std::vector<CModalDialog*>& RunningDialogs() {
  static std::vector<CModalDialog*> running;
  return running;
}

// The modeless dialogs shown now; each deletes itself from here when it ends. Never destroyed:
// every one has ended with its opener's window before the program ends.
std::vector<std::unique_ptr<CModalDialog>>& ModelessDialogs() {
  static auto* dialogs = new std::vector<std::unique_ptr<CModalDialog>>;
  return *dialogs;
}

// A CSS length as IE read it for the features: a number and an optional unit; -1 when the
// text is no length.
int Length(std::string_view text) {
  std::string s = LowerAscii(Trim(text));
  if (s.empty()) return -1;
  char* end = nullptr;
  // strtod stops at the first character that is not part of the number, so "20em" gives 20 and
  // leaves "em", which makes 320 pixels.
  double n = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(n)) return -1;
  std::string unit = Trim(std::string_view(end));
  double px = n;
  if (unit == "em")
    px = n * 16;
  else if (unit == "pt")
    px = n * 4 / 3;
  else if (unit == "in")
    px = n * 96;
  else if (unit == "cm")
    px = n * 96 / 2.54;
  else if (unit == "mm")
    px = n * 96 / 25.4;
  else if (!unit.empty() && unit != "px")
    return -1;
  if (px < 0) return -1;
  // The cap comes before the rounding so that a huge number still fits an int; "8cm" is 302.36 and
  // becomes 302.
  return static_cast<int>(std::lround(std::min(px, 100000.0)));
}

bool YesValue(std::string_view text) {
  std::string v = LowerAscii(Trim(text));
  return v == "yes" || v == "1" || v == "on" || v == "true";
}

// Plus signs go first: "a+b%2Bc" becomes "a b+c", while the other order would lose the encoded
// plus.
std::string FormDecode(std::string_view s) { return PercentDecode(ReplaceAll(s, "+", " ")); }

}  // namespace

DialogFeatures ParseDialogFeatures(std::string_view features) {
  DialogFeatures out;
  size_t at = 0;
  while (at <= features.size()) {
    size_t end = features.find_first_of(";,", at);
    if (end == std::string_view::npos) end = features.size();
    std::string_view item = features.substr(at, end - at);
    at = end + 1;
    size_t sep = item.find_first_of(":=");
    if (sep == std::string_view::npos) continue;
    std::string name = LowerAscii(Trim(item.substr(0, sep)));
    std::string_view value = item.substr(sep + 1);
    int length = Length(value);
    // A size of 0 is ignored but a position of 0 counts as the screen edge. A rejected length
    // leaves the earlier value, and a repeated name overrides it.
    if (name == "dialogwidth" && length > 0)
      out.width = length;
    else if (name == "dialogheight" && length > 0)
      out.height = length;
    else if (name == "dialogleft" && length >= 0)
      out.left = length;
    else if (name == "dialogtop" && length >= 0)
      out.top = length;
    else if (name == "center")
      out.center = YesValue(value);
  }
  return out;
}

std::string FormField(std::string_view formBody, std::string_view name) {
  size_t at = 0;
  while (at < formBody.size()) {
    size_t end = formBody.find('&', at);
    if (end == std::string_view::npos) end = formBody.size();
    std::string_view pair = formBody.substr(at, end - at);
    at = end + 1;
    size_t eq = pair.find('=');
    // Without "=" the whole pair is the name, and its value is empty. The first match wins.
    if (FormDecode(pair.substr(0, eq)) != name) continue;
    return eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1));
  }
  return "";
}

ModalDialogRequest ParseModalDialogRequest(std::string_view formBody) {
  // The rights and the modal flag are not read from the body, so they keep their defaults here.
  ModalDialogRequest request;
  request.url = FormField(formBody, "url");
  request.arguments = FormField(formBody, "args");
  if (request.arguments.empty()) request.arguments = "null";
  request.features = FormField(formBody, "features");
  request.opener = FormField(formBody, "opener");
  return request;
}

CModalDialog::CModalDialog(ModalDialogRequest request) : request_(std::move(request)), popup_(nullptr) {}

CModalDialog::~CModalDialog() {
  auto& running = RunningDialogs();
  running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

const std::vector<CModalDialog*>& CModalDialog::Running() { return RunningDialogs(); }

CModalDialog* CModalDialog::ForBrowser(const CWebBrowser2* browser) {
  // A dialog whose control is not made yet has a null browser, which a null argument would
  // otherwise match.
  if (!browser) return nullptr;
  for (CModalDialog* d : RunningDialogs())
    if (d->Browser() == browser) return d;
  return nullptr;
}

void CModalDialog::Prepare() {
  const DialogFeatures f = ParseDialogFeatures(request_.features);
  // No main window for the popup: its browser is then not related to the main window's, so
  // the dialog's page gets a web process of its own and loads while the opener's process
  // waits for the answer. The main window's own links (music, sounds) are not the dialog's;
  // its command links are read against the title folder.
  popup_.mainWindow = nullptr;
  popup_.request.pageBaseDirectory = AppContext().programFolder;
  popup_.request.page = request_.url;
  popup_.request.openerFromTitlePage = request_.fromTitlePage;
  popup_.request.width = f.width;
  popup_.request.height = f.height;
  popup_.request.x = f.left >= 0 ? f.left : -1;
  popup_.request.y = f.top >= 0 ? f.top : -1;
  popup_.request.handBack = false;
  popup_.request.largeWindow = true;
  Trace::Emit("compat.dialog", {{"op", "open"},
                                {"modal", request_.modal},
                                {"url", request_.url},
                                {"features", request_.features},
                                {"opener", request_.opener},
                                {"title_page", request_.fromTitlePage}});
}

std::string CModalDialog::Run() {
  Prepare();
  RunningDialogs().push_back(this);
  const int result = popup_.DoModal();
  auto& running = RunningDialogs();
  running.erase(std::remove(running.begin(), running.end(), this), running.end());
  Trace::Emit(
      "compat.dialog",
      {{"op", "close"}, {"modal", request_.modal}, {"url", request_.url}, {"result", result}, {"value", returnValue_}});
  return returnValue_;
}

bool CModalDialog::OpenModeless(ModalDialogRequest request, CWnd* opener) {
  request.modal = false;
  auto owned = std::make_unique<CModalDialog>(std::move(request));
  CModalDialog* dialog = owned.get();
  dialog->Prepare();
  RunningDialogs().push_back(dialog);
  ModelessDialogs().push_back(std::move(owned));
  if (dialog->popup_.ShowModeless(opener, [dialog] { dialog->EndModeless(); })) return true;
  Trace::Emit("compat.dialog", {{"op", "refused"}, {"url", dialog->request_.url}, {"reason", "modeless windows"}});
  dialog->EndModeless();
  return false;
}

void CModalDialog::EndModeless() {
  Trace::Emit("compat.dialog", {{"op", "close"}, {"modal", false}, {"url", request_.url}, {"value", returnValue_}});
  auto& dialogs = ModelessDialogs();
  auto at = std::find_if(dialogs.begin(), dialogs.end(), [this](const auto& d) { return d.get() == this; });
  if (at == dialogs.end()) return;
  // Out of the list first, then deleted: the popup's window goes with it.
  std::unique_ptr<CModalDialog> self = std::move(*at);
  dialogs.erase(at);
}

}  // namespace lumo

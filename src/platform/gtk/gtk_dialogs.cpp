/*
 * Puts questions to the reader in modal GTK 3 dialogs and hands the answer back as a return value.
 * Each call builds its dialog, runs it in a nested main loop and destroys it before returning, so
 * the caller blocks while timers and other main-context sources still run. Message boxes and
 * prompts share one construction path and can be answered by the environment without a window. The
 * save chooser is built separately and loops until it has an acceptable path or the reader gives
 * up.
 */
#include "gtk_dialogs.h"

#include <gtk/gtk.h>

#include <filesystem>

#include "framework/trace.h"
#include "framework/window.h"
#include "gtk_window_host.h"

namespace lumo {

namespace fs = std::filesystem;

namespace {

// The main window stands in for a missing owner. The result is null when there is neither, or when
// the window's host is not a GtkWindowHost; NewDialog then centres on the screen instead of on a
// parent.
GtkWindow* ParentWindow(CWnd* owner) {
  if (!owner) owner = AppMainWindow();
  if (owner)
    if (auto* host = dynamic_cast<GtkWindowHost*>(owner->Host())) return host->Window();
  return nullptr;
}

// Only the exact value "1" counts; unset, empty or "true" leaves the dialogs on screen.
bool AutoDismiss() {
  const char* v = g_getenv("LUMO_AUTO_DISMISS");
  return v && g_strcmp0(v, "1") == 0;
}

// A message dialog over `owner`'s window, above everything, titled `caption`.
GtkWidget* NewDialog(CWnd* owner, GtkMessageType kind, GtkButtonsType buttons, const std::string& text,
                     const std::string& caption) {
  GtkWindow* parent = ParentWindow(owner);
  // The text goes in as an argument of "%s", so a percent sign in it is shown and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, kind, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

}  // namespace

int ShowGtkMessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type) {
  // The low four bits of `type` choose the buttons and the next four the icon: 0x24 splits into 4
  // and 0x20. A button set other than these two gets a single OK.
  const bool question = (type & 0x0F) == MB_YESNO;
  const bool okCancel = (type & 0x0F) == MB_OKCANCEL;
  if (AutoDismiss()) {
    // A question is answered "no": nothing is replaced without a reader saying so.
    const int answer = question ? IDNO : okCancel ? IDCANCEL : IDOK;
    Trace::Emit("messagebox.dismissed", {{"caption", caption}, {"answer", answer}});
    return answer;
  }
  GtkMessageType kind = (type & 0xF0) == MB_ICONEXCLAMATION ? GTK_MESSAGE_WARNING
                        : (type & 0xF0) == MB_ICONQUESTION  ? GTK_MESSAGE_QUESTION
                                                            : GTK_MESSAGE_INFO;
  GtkWidget* dialog = NewDialog(owner, kind,
                                question   ? GTK_BUTTONS_YES_NO
                                : okCancel ? GTK_BUTTONS_OK_CANCEL
                                           : GTK_BUTTONS_OK,
                                text, caption);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));  // a nested loop until a button or close
  gtk_widget_destroy(dialog);
  // Closing the window gives a response that is neither YES nor OK, so it counts as No or Cancel;
  // with a lone OK button every response is IDOK.
  if (question) return response == GTK_RESPONSE_YES ? IDYES : IDNO;
  if (okCancel) return response == GTK_RESPONSE_OK ? IDOK : IDCANCEL;
  return IDOK;
}

std::optional<std::string> ShowGtkPrompt(CWnd* owner, const std::string& text, const std::string& value,
                                         const std::string& caption) {
  // Traced before the automatic answer, so a dismissed prompt still leaves its text and initial
  // value in the trace.
  Trace::Emit("messagebox", {{"text", text}, {"caption", caption}, {"prompt", value}});
  if (AutoDismiss()) {
    Trace::Emit("messagebox.dismissed", {{"caption", caption}, {"answer", IDCANCEL}});
    return std::nullopt;
  }
  GtkWidget* dialog = NewDialog(owner, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text, caption);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), value.c_str());
  // Enter answers OK only through both calls: the entry activates the dialog's default, and the
  // next line makes OK that default.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
  // gtk_dialog_run shows the dialog itself but not a child added to it, so the entry needs its own
  // show.
  gtk_widget_show(entry);
  gtk_widget_grab_focus(entry);
  std::optional<std::string> answer;
  // The entry owns the returned text, so it is copied before the destroy. OK on an empty line
  // gives an empty string, which differs from the nullopt of a cancel.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) answer = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(dialog);
  return answer;
}

// Any dot in the last path component counts as an extension: with "htm" or ".htm", "page" becomes
// "page.htm", while "notes.v2" and a path ending in a slash come back unchanged.
std::string WithDefaultExtension(const std::string& path, const std::string& ext) {
  if (ext.empty()) return path;
  std::string name = fs::path(path).filename().string();
  if (name.empty() || name.find('.') != std::string::npos) return path;
  return path + "." + (ext[0] == '.' ? ext.substr(1) : ext);
}

std::optional<std::string> ShowGtkSaveDialog(const SaveFileRequest& request) {
  GtkWindow* parent = ParentWindow(nullptr);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.confirmOverwrite);
  if (!request.filterPattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter,
                             request.filterName.empty() ? request.filterPattern.c_str() : request.filterName.c_str());
    // "*.htm;*.html" lists several patterns.
    gchar** patterns = g_strsplit(request.filterPattern.c_str(), ";", -1);
    // Stripping works in place, so the vector can still be freed whole; the empty piece in
    // "*.htm;;*.html" is skipped.
    for (gchar** p = patterns; *p; ++p) {
      g_strstrip(*p);
      if (**p) gtk_file_filter_add_pattern(filter, *p);
    }
    g_strfreev(patterns);
    gtk_file_chooser_add_filter(chooser, filter);
  }
  {
    // The title's folder only when the shell offers it (a title on a disc or read-only is
    // not); else the user's documents folder, else the home folder.
    std::error_code ec;
    // GLib returns null when no documents folder is configured, hence the test before it becomes a
    // string.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    std::string folder = request.initialFolder;
    if (folder.empty() || !fs::is_directory(folder, ec)) folder = documents ? documents : "";
    if (folder.empty() || !fs::is_directory(folder, ec)) folder = g_get_home_dir();
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  }
  if (!request.defaultName.empty()) {
    // A folder inside the default name wins over the one set above, if it exists: "/a/b/page.htm"
    // opens /a/b and proposes "page.htm". Otherwise the earlier folder stays and only the file
    // name is used.
    fs::path name(request.defaultName);
    std::error_code ec;
    if (name.has_parent_path() && fs::is_directory(name.parent_path(), ec))
      gtk_file_chooser_set_current_folder(chooser, name.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, name.filename().c_str());
  }

  std::optional<std::string> chosen;
  // Each `continue` runs the same chooser again with the reader's folder and name kept; cancelling
  // or closing leaves `chosen` empty.
  while (true) {
    if (gtk_dialog_run(GTK_DIALOG(dialog)) != GTK_RESPONSE_ACCEPT) break;
    gchar* file = gtk_file_chooser_get_filename(chooser);
    // Null means the selection has no local path to write to.
    if (!file) continue;
    std::string picked = file;
    g_free(file);
    std::string final = WithDefaultExtension(picked, request.defaultExtension);
    std::error_code ec;
    // Typing "page" with extension "htm" makes the chooser check "page" while "page.htm" gets
    // written, so that name is asked about here. An unchanged name was already covered by the
    // chooser's own confirmation.
    if (final != picked && request.confirmOverwrite && fs::exists(final, ec)) {
      // The chooser asked about the name as typed; the file written carries the extension.
      GtkWidget* ask =
          gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                 "%s already exists. Replace it?", fs::path(final).filename().c_str());
      int answer = gtk_dialog_run(GTK_DIALOG(ask));
      gtk_widget_destroy(ask);
      if (answer != GTK_RESPONSE_YES) continue;
    }
    chosen = final;
    break;
  }
  gtk_widget_destroy(dialog);
  // The page saver traces what was chosen ("save.dialog"); the dialog adds no event of its own.
  return chosen;
}

}  // namespace lumo

/*
 * Turns the messages of a page's sound reporter into calls on a CPageSounds object, and answers
 * the engine's requests to install missing media plug-ins. AddScripts supplies the scripts and the
 * message handler, the constructor connects the signals for one view, and OnSoundMessage passes
 * each message to the sounds the hook owns. Sounds end document by document on a message, or all
 * together when the top page changes or the hook is destroyed.
 */
#include "page_media.h"

#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "content/title_address.h"
#include "framework/trace.h"
#include "js_values.h"
#include "media/active_movie_player.h"
#include "media/legacy_players.h"
#include "media/missing_plugin.h"
#include "media/page_sounds.h"
#include "page_media_script.h"

namespace lumo {

namespace {

// Goes through the parsed object's properties. A value that is not a string keeps its name but
// becomes empty: {"loop":"-1","volume":5} gives loop "-1" and volume "". Text that does not give
// an object leaves the map empty.
std::map<std::string, std::string> Attributes(JSCContext* context, const std::string& json) {
  std::map<std::string, std::string> out;
  JSCValue* object = jsc_value_new_from_json(context, json.c_str());
  if (!object) return out;
  if (jsc_value_is_object(object)) {
    gchar** names = jsc_value_object_enumerate_properties(object);
    for (gchar** n = names; n && *n; ++n) out[*n] = JsStringProperty(object, *n);
    g_strfreev(names);
  }
  g_object_unref(object);
  return out;
}

void OnSoundMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  // A bare pointer to the hook's sounds, valid because the destructor disconnects this handler
  // before they are destroyed.
  auto* sounds = static_cast<CPageSounds*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const std::string op = JsStringProperty(value, "op");
  const std::string doc = JsStringProperty(value, "doc");
  if (op == "add") {
    PageSoundReport report;
    report.document = doc;
    report.element = JsStringProperty(value, "id");
    report.page = ShellUrlFromEngineUri(JsStringProperty(value, "page"));
    report.tag = JsStringProperty(value, "tag");
    report.src = ShellUrlFromEngineUri(JsStringProperty(value, "src"));
    // The attributes arrive as JSON text inside a string property, so they are parsed a second
    // time, in the message's own script context.
    report.attributes = Attributes(jsc_value_get_context(value), JsStringProperty(value, "attrs"));
    sounds->Add(report);
  } else if (op == "left") {
    sounds->DocumentLeft(doc);
  } else if (!op.empty()) {
    // Any other word is passed on as a command for one element of the document; a message without
    // an op is ignored.
    sounds->Command(doc, JsStringProperty(value, "id"), op);
  }
}

// The engine's media player found no GStreamer plug-in for a page's media: the reader is told
// which (once), and the engine is not asked to install anything.
gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // FALSE leaves other kinds of request to further handlers and the engine's default.
  if (!WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request)) return FALSE;
  const gchar* description = webkit_install_missing_media_plugins_permission_request_get_description(
      WEBKIT_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request));
  const gchar* uri = webkit_web_view_get_uri(view);
  ReportMissingPlugins({{description ? description : "", description ? description : ""}},
                       ShellUrlFromEngineUri(uri ? uri : ""));
  webkit_permission_request_deny(request);
  // TRUE ends the signal here, as the request has been decided.
  return TRUE;
}

}  // namespace

void PageMediaHook::AddScripts(WebKitUserContentManager* content, const char* world, PageScripts& scripts) {
  // Built once and shared by all views, as the tables do not depend on the page.
  static const std::string shim = PageMediaShimScript(PageMediaTablesJson());
  scripts.AddLegacyToPage(shim);
  scripts.AddLegacyToShellWorld(PageSoundReporterScript());
  // The world given must be the one the reporter script runs in, or it finds no handler to post
  // to.
  webkit_user_content_manager_register_script_message_handler_in_world(content, kPageSoundHandler, world);
}

PageMediaHook::PageMediaHook(WebKitUserContentManager* content, WebKitWebView* view)
    : content_(content),
      view_(view),
      sounds_(std::make_unique<CPageSounds>([] { return CreateActiveMoviePlayer("page"); })) {
  // The detail after the colons has to match kPageSoundHandler. No reference to the manager or the
  // view is taken here, and the destructor uses both again, so they must outlive the hook.
  g_signal_connect(content_, "script-message-received::lumoPageSound", G_CALLBACK(OnSoundMessage), sounds_.get());
  g_signal_connect(view_, "permission-request", G_CALLBACK(OnPermissionRequest), nullptr);
}

PageMediaHook::~PageMediaHook() {
  // Matching by data removes only this hook's handler and leaves others on the same manager. It
  // comes before StopAll, so that no late message can start a sound again.
  g_signal_handlers_disconnect_by_data(content_, sounds_.get());
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(OnPermissionRequest), nullptr);
  sounds_->StopAll("window closed");
}

// Stops the sounds of all documents without waiting for their "left" messages. The handlers stay
// connected for the next page.
void PageMediaHook::TopDocumentCommitted() { sounds_->StopAll("page left"); }

}  // namespace lumo

/*
 * Collects script parts into one string for each world, in the order they are added, and registers
 * each string with a content manager as a single user script. Parts must be added before
 * InstallInto runs, since it hands over the strings as they are at that moment. Code that few
 * pages need can first go through AsText, so that a part carries it as a string and compiles it on
 * demand.
 */
#include "page_scripts.h"

#include <webkit2/webkit2.h>

#include "framework/text.h"
#include "script_world.h"

namespace lumo {

// The try block catches only what a part throws while it runs. A syntax error in one part keeps
// the whole joined script of that world from being parsed, so each part must be complete, balanced
// code.
void PageScripts::Append(std::string& to, std::string_view code, bool legacy) {
  // A legacy part is skipped only when the markup hint exists and its legacy flag is false;
  // without a hint the part runs.
  to += legacy ? "try { if (!window.__lumoMarkup || window.__lumoMarkup.legacy) {\n" : "try {\n";
  to += code;
  // The leading newline ends a line comment on the part's last line, which would otherwise swallow
  // the closing braces. The legacy form closes two blocks, the if and the try, matching what was
  // opened above.
  to += legacy ? "\n} } catch (e) {}\n" : "\n} catch (e) {}\n";
}

std::string PageScripts::AsText(std::string_view code, std::string_view name) {
  // The sourceURL line must stand on a line of its own, after any line comment that ends the code.
  // The result includes its quotes, so a caller can place it directly between the parentheses of
  // an eval call.
  return JsStringLiteral(std::string(code) + "\n//# sourceURL=" + std::string(name) + "\n");
}

// Leaves the gathered strings unchanged, so one PageScripts can serve several content managers; a
// second call on the same manager would add the scripts again.
void PageScripts::InstallInto(WebKitUserContentManager* content) const {
  if (!content) return;
  // A world for which no part was added gets no user script at all.
  if (!shell_.empty()) {
    // Naming the world here keeps these globals out of the page's reach. Both scripts go into all
    // frames, because frames hold media and legacy content too.
    WebKitUserScript* script =
        webkit_user_script_new_for_world(shell_.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The manager keeps its own reference to an added script, so the one from the constructor is
    // released here; without this each call would leak it.
    webkit_user_script_unref(script);
  }
  if (!page_.empty()) {
    // With no world name the script runs in the page's own world, where page scripts can see what
    // it defines.
    WebKitUserScript* script = webkit_user_script_new(page_.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

}  // namespace lumo

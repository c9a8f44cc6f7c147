// Page sound and media players in the views of the title: the page scripts
// (page_media_script.h) in every frame, and for each browser the owner of its page sounds
// (CPageSounds), which the reporter's messages drive and a new top document silences. A media
// element of a page that needs a GStreamer plug-in that is missing is reported once
// (ReportMissingPlugin).
#pragma once

#include "page_scripts.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

#include <memory>

namespace lumo {

class CPageSounds;

class PageMediaHook {
 public:
  // Adds the scripts and the message handler to a view's content manager (the reporter in the
  // isolated world `world`, the player shim with the page's own scripts).
  static void AddScripts(WebKitUserContentManager* content, const char* world, PageScripts& scripts);

  PageMediaHook(WebKitUserContentManager* content, WebKitWebView* view);
  ~PageMediaHook();
  PageMediaHook(const PageMediaHook&) = delete;
  PageMediaHook& operator=(const PageMediaHook&) = delete;

  // A new top document replaces the view's pages: their sounds stop.
  void TopDocumentCommitted();

 private:
  WebKitUserContentManager* content_;
  WebKitWebView* view_;
  std::unique_ptr<CPageSounds> sounds_;
};

}  // namespace lumo

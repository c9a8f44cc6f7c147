// Media in title pages. The engine gives its media player only blob, data, file, http and
// https addresses, so a <video>/<audio> of a title page, whose address is on the title scheme,
// would fail whatever its format: a script in every frame of a title page hands each media
// address of the title to the shell, which answers with the file: address of the file it names
// (MediaAddressForTitleUri), and the script puts that in its place. Title pages also play
// media on their own (autoplay, play() from script); other pages keep the engine's default.
#pragma once

#include "page_scripts.h"

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace lumo {

// Adds the script and its message handler to a view's content manager (in the isolated
// world `world`).
void AddTitleMediaHook(WebKitUserContentManager* content, const char* world, PageScripts& scripts);

// Lets the navigation to `engineUri` go ahead; a title page may play media without a gesture.
void UseNavigation(WebKitPolicyDecision* decision, const std::string& engineUri);

}  // namespace lumo

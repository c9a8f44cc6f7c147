// The title scheme on the engine: the handler hands each request to the rules of
// content/title_files.h and streams what they answer. The addresses themselves are
// content/title_address.h's.
#pragma once

#include <string>

#include "content/title_address.h"
#include "content/title_files.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace lumo {

// Registers the scheme on `context` (once per context; later calls do nothing).
void RegisterTitleScheme(WebKitWebContext* context);

// The desktop's type for a file name, from shared-mime-info through GIO ("" when it has none).
std::string SystemContentType(const std::string& fileName);

}  // namespace lumo

// The MCI error box: the text MCI gives for an error code ("Unknown Error" for a code it does
// not know), shown in one of the two ways the shell shows it.
#pragma once

#include <string>

#include "framework/mci.h"

namespace lumo {

enum class MciErrorBox {
  Plain,  // an OK box of the application (the sound player)
  Alert,  // a beep, then an exclamation box captioned "MCI Error" (an MCI device with reporting on)
};

// MCI's text for `error`, or "Unknown Error".
std::string MciErrorText(MCIERROR error);

// Nothing for 0 or without a platform.
void ShowMciError(MCIERROR error, MciErrorBox box = MciErrorBox::Plain);

}  // namespace lumo

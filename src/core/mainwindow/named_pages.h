// Pages the main window opens by their name.
#pragma once

#include <string_view>

namespace lumo {

inline constexpr const char* kStartPageName = "start.htm";
inline constexpr const char* kFarewellPageName = "pw.htm";

// The exit window's page for the page being left: out_E.htm for an English chapter page,
// out_C.htm for a Chinese one, out.htm otherwise (in the page base directory).
const char* ExitPageName(std::string_view currentPagePath);

}  // namespace lumo

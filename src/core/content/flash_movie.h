// What marks an element of a page as a Flash movie: the ActiveX class of the Flash player, the
// MIME types of its plug-in and the file extension of its movies. The title checker and the
// shell's movie loader read the same constants.
#pragma once

#include <string_view>

namespace lumo {

// <object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000">, compared without regard to case.
inline constexpr std::string_view kFlashClassId = "D27CDB6E-AE6D-11CF-96B8-444553540000";
// <embed type=...> and <object type=...>.
inline constexpr std::string_view kFlashMimeTypes[] = {"application/x-shockwave-flash", "application/futuresplash"};
// <embed src="movie.swf">, <object data="movie.swf">, <param name="movie" value="movie.swf">.
inline constexpr std::string_view kFlashExtension = ".swf";
// The <param> names that give an <object>'s movie, in the order they are looked at.
inline constexpr std::string_view kFlashMovieParams[] = {"movie", "src"};

}  // namespace lumo

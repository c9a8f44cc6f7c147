# The Debian package, made by "cpack -G DEB" in the build folder (scripts/build-deb.sh does it).
# Depends comes from dpkg-shlibdeps over the files actually installed; Recommends names what
# titles need at run time but no library links: the GStreamer plug-in sets (playbin, WAV, OGG,
# MP3), the MIDI synthesiser and its sound font, a Chinese font, and the decoders of the old
# formats titles carry (MPEG-1 video, RealMedia, Windows Media).
set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VENDOR "lumo")
set(CPACK_PACKAGE_CONTACT "lumo maintainers <lumo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shell for multimedia titles from CDs, disc images and folders")
set(CPACK_PACKAGE_DESCRIPTION "lumo shows multimedia titles made for Windows (HTML pages with a start.ini,\n\
background music and plug-ins, as they come on a CD) full screen, with their popups, music,\n\
sound effects, language switch and plug-ins. It reads ISO 9660 images where they lie, and\n\
'lumo check' reports what in a title will not work.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # lumo_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened with dlopen (framework/title_image.cpp), so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive${LUMO_LIBARCHIVE_SOVERSION}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, libfluidsynth3, \
timgm6mb-soundfont | fluid-soundfont-gm | sf2-soundfont-gm, fonts-wqy-microhei | fonts-noto-cjk | fonts-arphic-uming, \
gstreamer1.0-libav, gstreamer1.0-plugins-ugly")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, xdg-utils")
# Only what "cmake --install" puts below the prefix; the tests and benchmarks install nothing.
include(CPack)

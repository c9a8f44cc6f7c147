# The Flash emulator Ruffle (npm @ruffle-rs/ruffle, pinned in data/ruffle/ruffle.lock), fetched
# by scripts/fetch-ruffle.sh into the user's cache. Its web build (ruffle.js, its two cores and
# their WebAssembly, the licence files) is copied into <build>/ruffle, where the program in the
# build folder finds it, and installed into <datadir>/lumo/ruffle. Without it the shell builds
# and runs; Flash movies then show nothing and the trace says why.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/ruffle/ruffle.lock LUMO_RUFFLE_VERSION_LINE REGEX "^version=")
string(REPLACE "version=" "" LUMO_RUFFLE_VERSION "${LUMO_RUFFLE_VERSION_LINE}")
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(lumo_ruffle_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(lumo_ruffle_cache "$ENV{HOME}/.cache")
endif()
set(LUMO_RUFFLE_DIR "${lumo_ruffle_cache}/lumo/ruffle-${LUMO_RUFFLE_VERSION}/package" CACHE PATH
    "The unpacked Ruffle package (scripts/fetch-ruffle.sh puts it there)")

if(EXISTS "${LUMO_RUFFLE_DIR}/ruffle.js")
  file(GLOB lumo_ruffle_files CONFIGURE_DEPENDS
       ${LUMO_RUFFLE_DIR}/ruffle.js ${LUMO_RUFFLE_DIR}/core.ruffle.*.js ${LUMO_RUFFLE_DIR}/*.wasm
       ${LUMO_RUFFLE_DIR}/LICENSE* ${LUMO_RUFFLE_DIR}/README.md ${LUMO_RUFFLE_DIR}/package.json)
  set(lumo_ruffle_copies)
  foreach(source ${lumo_ruffle_files})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ruffle/${name}
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${CMAKE_BINARY_DIR}/ruffle/${name}
                       DEPENDS ${source} VERBATIM)
    list(APPEND lumo_ruffle_copies ${CMAKE_BINARY_DIR}/ruffle/${name})
  endforeach()
  add_custom_target(lumo_ruffle ALL DEPENDS ${lumo_ruffle_copies})
  install(FILES ${lumo_ruffle_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/lumo/ruffle)
  message(STATUS "Ruffle ${LUMO_RUFFLE_VERSION}: ${LUMO_RUFFLE_DIR}")
else()
  message(STATUS "Ruffle not found in ${LUMO_RUFFLE_DIR} (scripts/fetch-ruffle.sh): Flash movies will show nothing")
endif()

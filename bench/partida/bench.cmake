# Start-up benchmark: the program against a bare WebKitGTK window (run with
# bench/partida/rodar.sh, preferably on the release build).
add_executable(partida-base ${CMAKE_CURRENT_LIST_DIR}/base.cpp)
target_link_libraries(partida-base PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
pkg_check_modules(XEXT IMPORTED_TARGET xext x11)
if(XEXT_FOUND)
  add_executable(partida-medir ${CMAKE_CURRENT_LIST_DIR}/medir.c)
  target_link_libraries(partida-medir PRIVATE PkgConfig::XEXT)
endif()

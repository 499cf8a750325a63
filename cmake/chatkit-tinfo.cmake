# Defines chatkit::tinfo, the termcap interface of ncurses that the menu
# links. Shared by the build and by the installed package, so a consumer of
# chatkit::menu finds libtinfo the same way the build did: through
# pkg-config where it knows tinfo, else by a plain library search.
if(NOT TARGET chatkit::tinfo)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(CHATKIT_TINFO QUIET IMPORTED_TARGET tinfo)
  endif()
  add_library(chatkit::tinfo INTERFACE IMPORTED)
  if(TARGET PkgConfig::CHATKIT_TINFO)
    target_link_libraries(chatkit::tinfo INTERFACE PkgConfig::CHATKIT_TINFO)
  else()
    find_library(CHATKIT_TINFO_LIBRARY NAMES tinfo REQUIRED)
    target_link_libraries(chatkit::tinfo INTERFACE ${CHATKIT_TINFO_LIBRARY})
  endif()
endif()

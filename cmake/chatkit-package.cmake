# The Debian packages, made by `cpack -G DEB` in the build folder from
# exactly what `cmake --install` installs, so that a file added to the
# install is in a package without a word here:
#
#   chatkit_VERSION_ARCH.deb      the programs, their pages, the systemd
#                                 units, share/chatkit (the default part)
#   chatkit-dev_VERSION_ARCH.deb  the archives, headers, .pc and CMake files
#                                 and section 3 pages (COMPONENT dev)
#
# The version is the project's; the programs' dependencies are found by
# dpkg-shlibdeps. The units are only shipped: no maintainer script enables
# or starts them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chatkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CHATKIT_PACKAGE_MAINTAINER "chatkit maintainers <maintainers@chatkit.example>"
  CACHE STRING "The Maintainer: field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${CHATKIT_PACKAGE_MAINTAINER}")

# The packages install into /usr. DESTDIR staging (CPACK_SET_DESTDIR) makes
# the install see the prefix /usr itself, so that the units name
# /usr/bin/chatkit-server and go to /lib/systemd/system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME chatkit)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
"console chat server and client, and a terminal multi-select menu
chatkit-server is a fork-per-connection TCP chat server whose standard
output is the chat's log (plain or JSON Lines), with limits for a public
port, socket activation and the PROXY protocol. chatkit-client is its
client. chatkit-menu picks words from a list on the terminal for shell
pipelines.

The systemd units chatkit-server.socket, chatkit-server.service and
chatkit-server-standalone.service are installed but neither enabled nor
started.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME chatkit-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The archives are linked by their users, so what they link is needed then:
# -ltinfo comes from libncurses-dev. dpkg-shlibdeps reads only what is
# already linked, so this one is named here.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS libncurses-dev)
set(CPACK_DEBIAN_DEV_DESCRIPTION
"chatkit's libraries: strings, word vectors, a linked list, a menu
Static archives with C linkage (libchatkit-my, libchatkit-list,
libchatkit-menu), their headers under /usr/include/chatkit, pkg-config
files (chatkit-my, chatkit-list, chatkit-menu), the CMake package
(find_package(chatkit)) and the section 3 manual pages.")

# What Debian's helpers do to a staged tree before it is packed (strip,
# compress the pages, add copyright and changelog), done by a script of
# ours on CPack's staging folder.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/chatkit-deb-stage.cmake)
set(CPACK_CHATKIT_STRIP "${CMAKE_STRIP}")
set(CPACK_CHATKIT_COPYRIGHT ${CMAKE_CURRENT_LIST_DIR}/copyright)

include(CPack)

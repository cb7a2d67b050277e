# What `cmake --install` and CPack put where. On Windows the application is JoyraManager.zip, the executable at its
# top with the device pictures beside it, as the update prompt's download has it. Elsewhere it is a Debian package
# in the usual places: `cpack -G DEB` in the build folder.
include(GNUInstallDirs)

set(JOYRA_ICON_DIR ${PROJECT_SOURCE_DIR}/assets/images/icon)
set(JOYRA_ICON_SIZES 16 24 32 48 64 128 256)

set(CPACK_PACKAGE_NAME joyra-manager)
set(CPACK_PACKAGE_VENDOR "The Joyra Manager developers")
set(CPACK_PACKAGE_VERSION ${JOYRA_APP_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up the devices of a play zone")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Joyra Manager developers <joyra-manager@joyra.example>")

if(WIN32)
    install(TARGETS joyra-manager RUNTIME DESTINATION .)
    # The PNG files only: their SVG sources and render scripts are for developers; the icon is inside the executable.
    install(DIRECTORY assets/images DESTINATION assets FILES_MATCHING PATTERN "*.png" PATTERN "src" EXCLUDE
        PATTERN "icon" EXCLUDE)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME JoyraManager)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    include(CPack)
    return()
endif()

install(TARGETS joyra-manager RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# src/ui finds them here, relative to the executable.
install(DIRECTORY assets/images/ DESTINATION ${JOYRA_INSTALLED_PICTURES_DIR} FILES_MATCHING PATTERN "*.png"
    PATTERN "src" EXCLUDE PATTERN "icon" EXCLUDE)
foreach(size IN LISTS JOYRA_ICON_SIZES)
    install(FILES ${JOYRA_ICON_DIR}/joyra-manager-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME joyra-manager.png)
endforeach()
install(FILES ${JOYRA_ICON_DIR}/src/joyra-manager.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES assets/linux/joyra-manager.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/linux/example.joyra.JoyraManager.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants a copyright file and, for a package that is its own upstream, a compressed changelog in its doc folder;
# and a manual page for a command.
set(JOYRA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/joyra-manager)
string(TIMESTAMP JOYRA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(assets/linux/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
# gzip -n: no name or time stamp inside, so the same changelog gives the same bytes.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog > ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
    VERBATIM)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian/joyra-manager.1.gz
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/assets/linux/joyra-manager.1 > ${CMAKE_CURRENT_BINARY_DIR}/debian/joyra-manager.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/linux/joyra-manager.1
    VERBATIM)
add_custom_target(joyra_debian_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    ${CMAKE_CURRENT_BINARY_DIR}/debian/joyra-manager.1.gz)
install(FILES assets/linux/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz DESTINATION ${JOYRA_DOC_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/joyra-manager.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://joyra.example/")
# CPack puts the summary in front as the synopsis; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Joyra Manager is the desk application of a play zone's operator. It signs in
to the zone with its serial number, lists the zone's devices with their state,
and changes a device's nickname, volume, rotation and memo, over MQTT.")
# The libraries, from what the executable links; the rest is loaded at run time and never seen by dpkg-shlibdeps:
# Qt's platform plugins to open a window, Qt SQL's SQLite driver for the change history, and a font with Hangul
# (src/ui/Theme.cpp names the families).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-nanum | fonts-noto-cjk")
# The broker password is kept in the desktop's Secret Service. Device nicknames and memos may hold emoji, which show
# as empty boxes without a colour emoji font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, fonts-noto-color-emoji")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(CPack)

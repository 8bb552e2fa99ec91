# `cpack` in a build tree makes a Debian package of what the install rules lay
# down, for the /usr prefix. scripts/package builds it from a clean Release
# build and checks it with lintian.
set(VELKARN_PACKAGE_MAINTAINER "Velkarn maintainers <maintainers@velkarn.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The summary and every description line stay within lintian's limits (80
# columns); CPack copies the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility for a USB gaming keyboard")
set(CPACK_PACKAGE_DESCRIPTION [[
Remaps keys, records and edits macros, sets lighting effects and per-key
colours, switches the keyboard's onboard profiles and saves profile files.
The program lives in the system tray.
.
Ships the service library for the real keyboard (hidraw) with its udev rule,
which gives the user logged in at the seat access to that keyboard only, and
a simulated keyboard to try the program without the hardware.]])
set(CPACK_PACKAGE_CONTACT "${VELKARN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKARN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A package installs into /usr whatever prefix the build tree was configured
# for (/usr/local by default, which Debian keeps for the administrator).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installed programs and libraries carry no symbol tables or debug sections;
# the lintian overrides come in at the same step, for the package only.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/prepare_package.cmake)
set(CPACK_VELKARN_STRIP "${CMAKE_STRIP}")
set(CPACK_VELKARN_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides)
# The autostart entry has an absolute destination (/etc/xdg/autostart); only
# an install into a staging DESTDIR keeps it inside the package.
set(CPACK_SET_DESTDIR ON)
# The Qt platform plugins are a package of their own and no library links
# them, so no tool finds them; without them the program cannot open a window.
# dpkg-shlibdeps, where present, adds the libraries with their versions.
find_program(_shlibdeps dpkg-shlibdeps)
if(_shlibdeps)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Qt's platform plugins: the X11 one, and the Wayland one so that a
    # Wayland desktop runs the program natively instead of through XWayland.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6core6 (>= 6.2), libqt6gui6 (>= 6.2), libqt6widgets6 (>= 6.2), libqt6dbus6 (>= 6.2), qt6-qpa-plugins, qt6-wayland, libhidapi-hidraw0, libudev1, libxcb1")
    if(VELKARN_WAYLAND_FOUND)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libwayland-client0")
    endif()
endif()
# The autostart entry lies under /etc: an administrator's edits survive updates.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
    ${PROJECT_SOURCE_DIR}/cmake/debian/postrm ${PROJECT_SOURCE_DIR}/cmake/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

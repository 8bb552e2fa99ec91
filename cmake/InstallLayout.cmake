# Where an install puts things. Shared by the rules that install them and by
# the service library, which names the installed udev rule in its hints.
include_guard(GLOBAL)
set(VELKARN_INSTALL_APPDIR "lib/velkarn" CACHE STRING
    "Folder, relative to the install prefix, for the program, its service libraries, skin, help and texts")

# udev looks for rules in fixed folders, not under the install prefix, so the
# rule goes to udev's own rules folder whatever the prefix (/usr/local by
# default). udev's pkg-config file names that folder; systems without it keep
# it in /usr/lib/udev.
find_package(PkgConfig QUIET)
set(_velkarn_udevdir "")
if(PkgConfig_FOUND)
    pkg_get_variable(_velkarn_udevdir udev udevdir)
endif()
if(NOT _velkarn_udevdir)
    set(_velkarn_udevdir /usr/lib/udev)
endif()
set(VELKARN_UDEV_DIR "${_velkarn_udevdir}" CACHE INTERNAL "udev's own folder on the build system")
set(VELKARN_UDEV_RULES_DIR "${_velkarn_udevdir}/rules.d" CACHE STRING
    "Folder for the udev rule; a relative folder lies under the install prefix, where udev does not look")

# The rule that gives the seat's user the keyboard's hidraw nodes.
set(VELKARN_UDEV_RULE_NAME 70-velkarn-keyboard.rules CACHE INTERNAL "The keyboard's udev rule")

# Sessions read autostart entries from /etc/xdg only, whatever the prefix.
set(VELKARN_AUTOSTART_DIR "/etc/xdg/autostart" CACHE STRING "Folder for the autostart entry")

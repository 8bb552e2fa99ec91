# An install into another prefix than the build was configured for (the
# package goes to /usr) gets a rule naming the check where that install puts
# it; the build tree's rule is left as it is.
#   cmake -DWORK=<scratch folder> -P check_rule_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/InstallUdevRule.cmake)
file(REMOVE_RECURSE "${WORK}")
set(_rule "${WORK}/build/70-velkarn-keyboard.rules")
set(_line "SUBSYSTEM==\"hidraw\", PROGRAM==\"/usr/local/lib/velkarn/velkarn-hidraw-check %S%p\", TAG+=\"uaccess\"\n")
file(WRITE "${_rule}" "${_line}")
set(ENV{DESTDIR} "${WORK}/stage")
set(CMAKE_INSTALL_PREFIX /usr)
velkarn_install_udev_rule("${_rule}" "/usr/lib/udev/rules.d" "/usr/lib/udev"
    "/usr/local/lib/velkarn/velkarn-hidraw-check" "lib/velkarn/velkarn-hidraw-check")
file(READ "${WORK}/stage/usr/lib/udev/rules.d/70-velkarn-keyboard.rules" _installed)
file(READ "${_rule}" _kept)
file(REMOVE_RECURSE "${WORK}")
if(NOT _installed MATCHES "PROGRAM==\"/usr/lib/velkarn/velkarn-hidraw-check %S%p\"")
    message(FATAL_ERROR "the installed rule names another check: ${_installed}")
endif()
if(NOT _kept STREQUAL _line)
    message(FATAL_ERROR "the build tree's rule changed: ${_kept}")
endif()

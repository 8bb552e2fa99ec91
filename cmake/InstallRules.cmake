# What `cmake --install` lays down. The program finds its skin, help and
# language file beside its own executable (/proc/self/exe), and loads the
# service library by bare name through its RUNPATH ($ORIGIN), so all of them
# go into one folder, <prefix>/lib/velkarn; <prefix>/bin/velkarn is a link to
# the executable there. Around it: the udev rule that gives the logged-in
# user access to the keyboard (in udev's own folder), a menu entry with its
# icon, an autostart entry that starts the program hidden in the tray, the
# manual page, and the licence and changelog in the documentation folder.
include(${PROJECT_SOURCE_DIR}/cmake/InstallLayout.cmake)
set(_app "${VELKARN_INSTALL_APPDIR}")

# Programs a user starts: each goes into the program folder, gets a link in
# <prefix>/bin and, when data/<name>.1 exists, its manual page.
set(VELKARN_PROGRAMS velkarn velkarnctl)
# Programs that stay in the program folder only: the simulated keyboard's
# control program, and the check the udev rule runs for each hidraw node.
set(VELKARN_HELPER_PROGRAMS pylonet-sim-ctl velkarn-hidraw-check)
# Service libraries, loaded from the program folder.
set(VELKARN_SERVICE_LIBRARIES pylonet pylonet-sim)

# velkarn_gzip(<source> <output>)
# Compresses a file at configure time the way Debian wants it (best
# compression, no name or time stamp, so equal sources give equal packages);
# a change to the source configures again.
function(velkarn_gzip source output)
    find_program(VELKARN_GZIP gzip REQUIRED)
    get_filename_component(_dir "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${_dir}")
    execute_process(COMMAND ${VELKARN_GZIP} -9nc INPUT_FILE "${source}" OUTPUT_FILE "${output}"
        RESULT_VARIABLE _failed)
    if(_failed)
        message(FATAL_ERROR "gzip could not compress ${source}")
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

if(IS_ABSOLUTE "${_app}")
    set(_bin_to_app "${_app}")
else()
    set(_bin_to_app "../${_app}")
endif()
foreach(_program IN LISTS VELKARN_PROGRAMS)
    if(NOT TARGET ${_program})
        continue()
    endif()
    install(TARGETS ${_program} RUNTIME DESTINATION ${_app})
    # A relative link stays right under DESTDIR and inside the package.
    install(CODE "
        set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
        file(MAKE_DIRECTORY \"\${_bin}\")
        file(REMOVE \"\${_bin}/${_program}\")
        file(CREATE_LINK \"${_bin_to_app}/${_program}\" \"\${_bin}/${_program}\" SYMBOLIC)
        message(STATUS \"Installing: \${_bin}/${_program} -> ${_bin_to_app}/${_program}\")
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/${_program}\")
    ")
    if(EXISTS ${PROJECT_SOURCE_DIR}/data/${_program}.1)
        velkarn_gzip(${PROJECT_SOURCE_DIR}/data/${_program}.1 ${CMAKE_BINARY_DIR}/man/${_program}.1.gz)
        install(FILES ${CMAKE_BINARY_DIR}/man/${_program}.1.gz DESTINATION share/man/man1)
    endif()
endforeach()

foreach(_program IN LISTS VELKARN_HELPER_PROGRAMS)
    if(TARGET ${_program})
        install(TARGETS ${_program} RUNTIME DESTINATION ${_app})
    endif()
endforeach()
foreach(_library IN LISTS VELKARN_SERVICE_LIBRARIES)
    if(TARGET ${_library})
        install(TARGETS ${_library} LIBRARY DESTINATION ${_app})
    endif()
endforeach()

if(EXISTS ${PROJECT_SOURCE_DIR}/data/Lang0409.ini)
    install(FILES ${PROJECT_SOURCE_DIR}/data/Lang0409.ini DESTINATION ${_app})
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/data/Help)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/Help DESTINATION ${_app})
endif()

if(TARGET velkarn_skin_files)
    # Drawn at build time by the skin generator into the build tree.
    install(DIRECTORY ${VELKARN_BIN_DIR}/Skins DESTINATION ${_app})
    # The no-keyboard tray picture (64 by 64) doubles as the application icon.
    install(FILES ${VELKARN_BIN_DIR}/Skins/icon128.png
        DESTINATION share/icons/hicolor/64x64/apps RENAME velkarn.png)
endif()

if(DEFINED VELKARN_UDEV_RULE_FILE AND TARGET pylonet)
    install(CODE "
        include(\"${PROJECT_SOURCE_DIR}/cmake/InstallUdevRule.cmake\")
        velkarn_install_udev_rule(\"${VELKARN_UDEV_RULE_FILE}\" \"${VELKARN_UDEV_RULES_DIR}\" \"${VELKARN_UDEV_DIR}\"
            \"${VELKARN_UDEV_RULE_HELPER}\" \"${_app}/velkarn-hidraw-check\")
    ")
endif()

# Completion of velkarnctl's commands, keys and options in bash, loaded on
# demand by bash-completion from its own folder.
if(TARGET velkarnctl)
    install(FILES ${PROJECT_SOURCE_DIR}/data/velkarnctl.bash-completion
        DESTINATION share/bash-completion/completions RENAME velkarnctl)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/velkarn.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/velkarn-autostart.desktop
    DESTINATION ${VELKARN_AUTOSTART_DIR} RENAME velkarn.desktop)

# The licence terms in Debian's machine-readable form, and the changelog,
# which a package of its own source keeps as changelog.gz.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION share/doc/velkarn)
velkarn_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION share/doc/velkarn)

# What native Wayland extras need at build time: the client library, the
# protocol files and wayland-scanner to turn them into C. Without any of them
# the program builds without the extras (the desktop's shortcut keys cannot be
# caught in the key assignment dialog there, and a second start cannot hand
# over the focus), so none of them is required.
#
# VELKARN_WAYLAND_FOUND           all three are there
# velkarn_wayland_protocol(<target> <xml>)
#                                 generates the protocol's client header and
#                                 glue code into the build folder and adds them
#                                 to the target

option(VELKARN_WAYLAND "Build the native Wayland extras where their build files are found" ON)
find_package(PkgConfig QUIET)
set(VELKARN_WAYLAND_FOUND OFF)
if(VELKARN_WAYLAND AND PkgConfig_FOUND)
    pkg_check_modules(WaylandClient QUIET IMPORTED_TARGET wayland-client)
    pkg_get_variable(VELKARN_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
    pkg_get_variable(_scanner wayland-scanner wayland_scanner)
endif()
find_program(VELKARN_WAYLAND_SCANNER NAMES wayland-scanner HINTS ${_scanner})
if(VELKARN_WAYLAND AND WaylandClient_FOUND AND VELKARN_WAYLAND_SCANNER AND VELKARN_WAYLAND_PROTOCOLS_DIR
   AND EXISTS ${VELKARN_WAYLAND_PROTOCOLS_DIR})
    set(VELKARN_WAYLAND_FOUND ON)
endif()

function(velkarn_wayland_protocol target xml)
    get_filename_component(_name ${xml} NAME_WE)
    set(_dir ${CMAKE_BINARY_DIR}/wayland-protocols)
    set(_header ${_dir}/${_name}-client-protocol.h)
    set(_code ${_dir}/${_name}-protocol.c)
    add_custom_command(OUTPUT ${_header} ${_code}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${VELKARN_WAYLAND_SCANNER} client-header ${xml} ${_header}
        COMMAND ${VELKARN_WAYLAND_SCANNER} private-code ${xml} ${_code}
        DEPENDS ${xml}
        VERBATIM)
    target_sources(${target} PRIVATE ${_header} ${_code})
    target_include_directories(${target} PRIVATE ${_dir})
    target_link_libraries(${target} PRIVATE PkgConfig::WaylandClient)
endfunction()

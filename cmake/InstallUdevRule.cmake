# velkarn_usb_id_hex(<out> <id>)
# A USB id (decimal or 0x hex) as udev compares it: four lower-case hex
# digits without prefix. Ids outside 16 bits stop the configuration.
function(velkarn_usb_id_hex out value)
    if(NOT value MATCHES "^(0[xX][0-9a-fA-F]+|[0-9]+)$")
        message(FATAL_ERROR "USB id \"${value}\" is not a number")
    endif()
    math(EXPR _n "${value}")
    if(_n LESS 0 OR _n GREATER 65535)
        message(FATAL_ERROR "USB id ${value} is not a 16-bit number")
    endif()
    math(EXPR _hex "${_n}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${_hex}" 2 -1 _hex)
    string(TOLOWER "${_hex}" _hex)
    string(LENGTH "${_hex}" _len)
    while(_len LESS 4)
        string(PREPEND _hex "0")
        math(EXPR _len "${_len} + 1")
    endwhile()
    set(${out} "${_hex}" PARENT_SCOPE)
endfunction()

# velkarn_install_udev_rule(<rule file> <rules folder> <udev folder>
#                           <helper as the rule names it> <helper relative to the prefix>)
# The install step for the rule (run by `cmake --install` and by CPack). A
# relative rules folder lies under the install prefix. The rule names its
# helper program by its full path; an install into another prefix than the
# build was configured for (the package always goes to /usr) gets a rule
# naming the helper where this install puts it. The rule only works where
# udev reads it, so an install elsewhere, or one without write access to
# udev's folder, says where the rule must go instead of leaving the keyboard
# closed without a word.
function(velkarn_install_udev_rule file folder udevdir helper helper_in_prefix)
    if(NOT IS_ABSOLUTE "${folder}")
        set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    if(NOT IS_ABSOLUTE "${helper_in_prefix}")
        set(helper_in_prefix "${CMAKE_INSTALL_PREFIX}/${helper_in_prefix}")
    endif()
    if(NOT helper STREQUAL helper_in_prefix)
        file(READ "${file}" _text)
        string(REPLACE "${helper}" "${helper_in_prefix}" _text "${_text}")
        get_filename_component(_rule_name "${file}" NAME)
        set(file "${file}.install/${_rule_name}")
        file(WRITE "${file}" "${_text}")
    endif()
    get_filename_component(_name "${file}" NAME)
    set(_read_by_udev /etc/udev/rules.d /run/udev/rules.d /lib/udev/rules.d /usr/lib/udev/rules.d
        "${udevdir}/rules.d")
    set(_how "as root: install -m 644 ${file} ${udevdir}/rules.d/ && udevadm control --reload && udevadm trigger")

    if("$ENV{DESTDIR}" STREQUAL "")
        # Not staged: the folder is the live one. Without write access
        # (an install as a user), leave the rule out and say what to run.
        set(_existing "${folder}")
        while(NOT EXISTS "${_existing}")
            get_filename_component(_existing "${_existing}" DIRECTORY)
        endwhile()
        execute_process(COMMAND test -w "${_existing}" RESULT_VARIABLE _not_writable)
        if(_not_writable)
            message(WARNING "The keyboard's udev rule ${_name} was not installed: no write access to "
                "${folder}. Without it only root can open the keyboard; ${_how}")
            return()
        endif()
    endif()

    file(INSTALL DESTINATION "${folder}" TYPE FILE FILES "${file}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
    # No IN_LIST: install scripts run without the project's policies.
    string(REGEX REPLACE "/+$" "" _folder_plain "${folder}")
    list(FIND _read_by_udev "${_folder_plain}" _known)
    if(_known EQUAL -1)
        message(WARNING "The keyboard's udev rule went to ${folder}, which is not one of udev's rules "
            "folders (${udevdir}/rules.d, /etc/udev/rules.d); until it is there the keyboard stays closed "
            "to the logged-in user; ${_how}")
    elseif("$ENV{DESTDIR}" STREQUAL "")
        message(STATUS "udev rule in ${folder}; for a keyboard that is plugged in now: "
            "udevadm control --reload && udevadm trigger")
    endif()
endfunction()

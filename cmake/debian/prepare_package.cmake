# Run by CPack on the staged files, just before it packs them: strips the
# programs and libraries the way Debian's own tools do (symbol tables, debug
# sections and the compiler's .comment and .note sections out) and adds the
# lintian overrides.
set(_root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${_root}/*")
foreach(_file IN LISTS _files)
    if(IS_SYMLINK "${_file}")
        continue()
    endif()
    file(READ "${_file}" _magic LIMIT 4 HEX)
    if(NOT _magic STREQUAL "7f454c46")
        continue()
    endif()
    if(_file MATCHES "\\.so(\\.[0-9]+)*$")
        set(_how --strip-unneeded)
    else()
        set(_how --strip-all)
    endif()
    execute_process(COMMAND "${CPACK_VELKARN_STRIP}" ${_how} --remove-section=.comment --remove-section=.note
        "${_file}" RESULT_VARIABLE _failed)
    if(_failed)
        message(FATAL_ERROR "could not strip ${_file}")
    endif()
endforeach()
# Not file(INSTALL): it would put DESTDIR, which CPack has set to this same
# folder, in front once more.
file(MAKE_DIRECTORY "${_root}/usr/share/lintian/overrides")
file(COPY_FILE "${CPACK_VELKARN_LINTIAN_OVERRIDES}" "${_root}/usr/share/lintian/overrides/velkarn")

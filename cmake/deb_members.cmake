# Run by cpack once the package is made: CPack gives the members of the
# package's ar archive the modes its files got from the umask of the build,
# so the same sources would give different bytes under another umask. Every
# member becomes 0644, as dpkg-deb writes them.
set(mode "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode}" "100644  ")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${deb}" size)
  set(at 8)  # after "!<arch>\n"; each member: a 60-byte header, its data, padding
  while(at LESS size)
    file(READ "${deb}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    if(NOT header MATCHES "`\n$" OR NOT length MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${at}")
    endif()
    math(EXPR field "${at} + 40")
    execute_process(COMMAND dd "of=${deb}" bs=1 seek=${field} conv=notrunc status=none
                    INPUT_FILE "${mode}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${deb}: the mode of a member cannot be set: ${failed}")
    endif()
    math(EXPR at "${at} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
file(REMOVE "${mode}")

# Run by cpack once the package is made.
#
# This CMake's CPack writes no Multi-Arch field. A shell is run, never
# linked, so it serves the packages of every architecture as well as those
# of its own: "foreign". dpkg-deb builds the package again from what CPack
# made, with the field added; every file keeps the time of the
# package (SOURCE_DATE_EPOCH, set by debian_files.cmake), the control file
# too, and dpkg-deb writes every member of its ar archive 0644 whatever the
# umask of the build, so the package stays the same from one build to the
# next.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/multi-arch")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${deb}: ${failed}")
  endif()
  set(control "${tree}/DEBIAN/control")
  file(READ "${control}" fields)
  if(fields MATCHES "(^|\n)Multi-Arch:")
    message(FATAL_ERROR "${control}: a Multi-Arch field already")
  endif()
  # One paragraph: CPack ends it with a blank line, after which a field
  # would begin another.
  string(STRIP "${fields}" fields)
  string(APPEND fields "\nMulti-Arch: foreign\n")
  file(WRITE "${control}" "${fields}")
  # Modes as debian_files.cmake gave them, whatever umask the extraction
  # applied.
  file(CHMOD_RECURSE "${tree}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
  file(CHMOD "${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/mavok"
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND find "${tree}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the time of ${tree}: ${failed}")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb --build ${deb}: ${failed}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()

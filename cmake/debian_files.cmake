# Run by cpack between staging the installed files and building the package:
# the files a Debian package holds in place of, or beside, what
# `cmake --install` puts down.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "no staged installation at ${root}")
endif()
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# Compressed as Debian keeps them; -n leaves out the name and the time, so
# the package is the same from one build to the next.
function(gzip_into source target)
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source}: ${failed}")
  endif()
endfunction()

set(man "${root}/share/man/man1/mavok.1")
gzip_into("${man}" "${man}.gz")
file(REMOVE "${man}")
gzip_into("${CPACK_MAVOK_SOURCE_DIR}/doc/changelog" "${doc}/changelog.gz")

# debianutils' trigger adds the shells listed here to /etc/shells, and takes
# them out again when the file goes with the package.
file(WRITE "${root}/share/debianutils/shells.d/mavok" "${CPACK_PACKAGING_INSTALL_PREFIX}/bin/mavok\n")

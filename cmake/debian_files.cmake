# Run by cpack between staging the installed files and building the package:
# the files a Debian package holds in place of, or beside, what
# `cmake --install` puts down, and what makes the package the same from one
# build to the next.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "no staged installation at ${root}")
endif()
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# The Depends line comes from dpkg-shlibdeps, which CPack hands the files
# that `file` calls programs. Without dpkg-shlibdeps CPack says so in
# passing and builds the package without the C library in Depends; without
# `file` it stops with a message that names no package to install. Both are
# looked for along PATH alone, as a shell would run them.
foreach(tool IN ITEMS dpkg-shlibdeps=dpkg-dev file=file gzip=gzip)
  string(REPLACE "=" ";" tool "${tool}")
  list(GET tool 0 program)
  list(GET tool 1 package)
  find_program(found ${program} NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
  if(NOT found)
    message(FATAL_ERROR "the Debian package needs ${program}, which is not on PATH: "
                        "apt-get install ${package}")
  endif()
  unset(found)
endforeach()

# The time every file and member of the package carries (CPack reads it
# from the environment): the last commit's, unless the environment already
# names one; outside a git checkout, the date of the newest changelog entry,
# as dpkg-buildpackage takes it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_MAVOK_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    file(STRINGS "${CPACK_MAVOK_SOURCE_DIR}/doc/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^.*>  " "" date "${trailer}")
    execute_process(COMMAND date -d "${date}" +%s
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no SOURCE_DATE_EPOCH: set it, or build from a git checkout")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# Compressed as Debian keeps them; -n leaves out the name and the time.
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
# Every other document over 4 kB goes compressed, as Debian's policy asks;
# the copyright never.
file(GLOB documents "${doc}/*")
foreach(document IN LISTS documents)
  file(SIZE "${document}" size)
  if(size GREATER 4096 AND NOT document MATCHES "/copyright$" AND NOT document MATCHES "\\.gz$")
    gzip_into("${document}" "${document}.gz")
    file(REMOVE "${document}")
  endif()
endforeach()

# debianutils' trigger adds the shells listed here to /etc/shells, and takes
# them out again when the file goes with the package. Only /bin/mavok: on a
# merged system, where /bin is /usr/bin, update-shells adds the name the
# link resolves to by itself, and a second line naming it would have it
# listed twice.
file(WRITE "${root}/share/debianutils/shells.d/mavok" "/bin/mavok\n")

# Stripped as dh_strip does: CPack's plain strip keeps the compiler's
# version notes, which no installed program needs.
execute_process(COMMAND "${CPACK_MAVOK_STRIP}" --remove-section=.comment
                        --remove-section=.note "${root}/bin/mavok" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "strip ${root}/bin/mavok: ${failed}")
endif()

# Modes as the package should have them, whatever the umask of the build.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
file(CHMOD "${root}/bin/mavok"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)

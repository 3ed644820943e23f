# Reads the latest release of debian/changelog: CHANGELOG_VERSION and
# CHANGELOG_EPOCH (its date in seconds since the epoch); CMake runs again when
# the changelog changes.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
foreach(field Version Timestamp)
  execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${changelog} -S ${field}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(changelog_${field} ${value})
endforeach()
set(CHANGELOG_VERSION ${changelog_Version})
set(CHANGELOG_EPOCH ${changelog_Timestamp})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})

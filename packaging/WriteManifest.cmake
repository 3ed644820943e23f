# Writes the install folder's manifest: "<sha256>  ./<path>" for every file,
# sorted, in the form that sha256sum --check reads, after a first line that
# names the package's version ("# Zorvane Vyx Drivers 7.0"), which sha256sum
# takes for a comment and the installer reads.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(REMOVE_ITEM files "${PACKAGE_MANIFEST}")
list(SORT files)
set(text "# Zorvane Vyx Drivers ${PACKAGE_VERSION}\n")
foreach(file IN LISTS files)
  file(SHA256 "${root}/${file}" hash)
  string(APPEND text "${hash}  ./${file}\n")
endforeach()
message(STATUS "Writing: ${root}/${PACKAGE_MANIFEST}")
file(WRITE "${root}/${PACKAGE_MANIFEST}" "${text}")
file(CHMOD "${root}/${PACKAGE_MANIFEST}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

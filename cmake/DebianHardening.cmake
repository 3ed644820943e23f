# Debian's hardening and reproducibility flags for everything built here, as
# dpkg-buildflags gives them with every feature on: fortified libc calls, the
# strong stack protector, format checks, full RELRO with immediate binding,
# PIE, no __DATE__ or __TIME__, and the source folder written as "." in the
# debug information and in __FILE__. The build type keeps its own
# optimisation and debug flags; only these are taken.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(debian_hardening_flags area result)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=+all"
      "DEB_${area}_MAINT_STRIP=-g -O2" ${DPKG_BUILDFLAGS} --get ${area}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${result} ${flags} PARENT_SCOPE)
endfunction()

debian_hardening_flags(CPPFLAGS hardening_cppflags)
debian_hardening_flags(CXXFLAGS hardening_cxxflags)
debian_hardening_flags(LDFLAGS hardening_ldflags)
add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})
# The build folder, wherever it lies, is written as "build": given last, the
# compiler takes this mapping first where the build folder is inside the
# source folder. Nothing that a package ships then names the folders it was
# built in, and two builds in different places are the same byte for byte.
add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# Every executable is position independent, whatever the compiler's default.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Fortified calls need an optimising build: a build type without its own
# optimisation (Debug, or none) gets the level that keeps debugging intact.
add_compile_options($<$<NOT:$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>>:-Og>)

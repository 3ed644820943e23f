# Debian's hardening flags for everything built here, as dpkg-buildflags gives
# them with every hardening feature on: fortified libc calls, the strong stack
# protector, format checks, full RELRO with immediate binding, and PIE. The
# build type keeps its own optimisation and debug flags; only the hardening
# ones are taken.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(debian_hardening_flags area result)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
      "DEB_${area}_MAINT_STRIP=-g -O2" ${DPKG_BUILDFLAGS} --get ${area}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${result} ${flags} PARENT_SCOPE)
endfunction()

debian_hardening_flags(CPPFLAGS hardening_cppflags)
debian_hardening_flags(CXXFLAGS hardening_cxxflags)
debian_hardening_flags(LDFLAGS hardening_ldflags)
add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})

# Every executable is position independent, whatever the compiler's default.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Fortified calls need an optimising build: a build type without its own
# optimisation (Debug, or none) gets the level that keeps debugging intact.
add_compile_options($<$<NOT:$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>>:-Og>)

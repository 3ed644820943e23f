# Strips the stand-in driver's AppRun when the install strips (--strip), as it
# strips the targets: install(PROGRAMS) files are otherwise left as built.
if(CMAKE_INSTALL_DO_STRIP)
  set(program "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/Corvantile.app/AppRun")
  execute_process(COMMAND "${STRIP_TOOL}" "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endif()

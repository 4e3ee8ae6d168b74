# Installs the build into a fresh folder and checks what a desktop needs from it: the two
# programs, the library found from the installed program, the header, the desktop entry,
# the icons and the file types.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

set(expected
  bin/kstx bin/kstx-run ${LIBDIR}/libkstxcore.so include/kstx/kstxcore.h
  share/applications/kestrix.desktop share/mime/packages/kestrix.xml)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/kestrix.png)
endforeach()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# The installed program finds the installed library by itself, nothing else set.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${PREFIX}/bin/kstx --version
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "kstx ${VERSION}\n")
  message(FATAL_ERROR "installed kstx --version: status ${status}, output '${out}' ${err}")
endif()
execute_process(COMMAND ldd ${PREFIX}/bin/kstx OUTPUT_VARIABLE out)
if(NOT out MATCHES "libkstxcore.so => ${PREFIX}/bin/../${LIBDIR}/libkstxcore.so")
  message(FATAL_ERROR "the installed kstx does not take the installed library:\n${out}")
endif()

# The file types: shared-mime-info reads the package file and maps both extensions.
if(NOT UPDATE_MIME_DATABASE)
  message("SKIPPED: update-mime-database is not installed (package shared-mime-info)")
  return()
endif()
# Told that the folder is a data folder, it has no cause to warn.
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${PREFIX}/share
                        ${UPDATE_MIME_DATABASE} ${PREFIX}/share/mime
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(READ ${PREFIX}/share/mime/globs2 globs)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT globs MATCHES "application/x-gameboy-rom:\\*\\.gb\n"
   OR NOT globs MATCHES "application/x-gameboy-color-rom:\\*\\.gbc\n")
  message(FATAL_ERROR "update-mime-database (status ${status}): ${out}\nglobs2:\n${globs}")
endif()

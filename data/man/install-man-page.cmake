# Run when installing, with `page` (a man page in the build folder), `datadir` and
# `mandir` (as GNUInstallDirs gives them) set: writes the page gzipped, as Debian ships
# man pages, into the man folder, naming the data folder of this installation's prefix
# (cpack installs under /usr, `cmake --install` under its own prefix).
foreach(dir datadir mandir)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
file(READ "${page}" text)
string(REPLACE "@TOLVARIX_TRANSLATIONS_DIR@" "${datadir}/tolvarix/translations" text "${text}")
get_filename_component(name "${page}" NAME)
set(staged "${page}.installed/${name}")
file(WRITE "${staged}" "${text}")
# No name or time stamp in the gzip header, so every build gives the same file.
execute_process(COMMAND gzip -9nf "${staged}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${staged}: ${status}")
endif()
file(INSTALL "${staged}.gz" DESTINATION "${mandir}/man1")

# GoogleTest for the Windows build: no Windows build of it is packaged, so Debian's sources
# (the googletest package, /usr/src/googletest) are built with the project's compiler.
set(TOLVARIX_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH
    "GoogleTest's sources, built for the target when it is not the build machine")
if(NOT EXISTS ${TOLVARIX_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not in ${TOLVARIX_GOOGLETEST_SOURCE} "
                      "(Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOLVARIX_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its sources are not ours: our warnings (and -Werror) do not apply to them.
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()

# The hardening flags Debian builds its packages with: stack protector, fortified libc
# calls, format checks, full RELRO and bind now. They come from dpkg-buildflags (with
# every hardening feature asked for), so they follow the distribution's defaults, and
# apply to every build, so the packages cpack makes from any build folder are hardened.
# The optimisation and debugging flags stay the build type's. Sanitizer and fuzzing
# builds go without: the sanitizers intercept the same libc calls fortify replaces. So does
# the Windows build: the flags are for glibc and ELF (RELRO, bind now), not mingw-w64's PE.
option(TOLVARIX_HARDEN "Build with the hardening flags of dpkg-buildflags" ON)
if(NOT TOLVARIX_HARDEN OR TOLVARIX_SANITIZE OR TOLVARIX_TSAN OR TOLVARIX_FUZZ OR WIN32)
  return()
endif()
find_program(TOLVARIX_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TOLVARIX_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (Debian package dpkg-dev): not hardened")
  return()
endif()

function(tolvarix_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${TOLVARIX_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${status}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|f(file|debug|macro)-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tolvarix_buildflags(CPPFLAGS cppflags)
tolvarix_buildflags(CXXFLAGS cxxflags)
tolvarix_buildflags(LDFLAGS ldflags)
string(JOIN " " shown ${cppflags} ${cxxflags} ${ldflags})
message(STATUS "Hardening: ${shown}")
foreach(flag IN LISTS cppflags cxxflags)
  if(flag MATCHES "_FORTIFY_SOURCE")
    # It needs an optimising build; a Debug build would only warn.
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flag}>")
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(${ldflags})

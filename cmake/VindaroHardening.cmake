# vindaro_add_hardening_flags(): adds to the current folder's compile and link
# options the hardening flags of the distribution, as dpkg-buildflags gives
# them to Debian packages: fortified libc calls, the stack protector, format
# checks, and relocations made read-only and bound at start. Only the
# hardening flags are taken (those that "hardening=+all" adds over
# "hardening=-all"), not dpkg's optimisation or path-mapping flags, so the
# build type and the shared compiler cache stay as they are.
# VINDARO_HARDENING=OFF, a Debug build, the fuzzing build or a machine
# without dpkg-buildflags leave the flags out.
option(VINDARO_HARDENING "Build the player with the distribution's hardening flags (dpkg-buildflags)" ON)

function(vindaro_hardening_flags_of kind out)
  set(flags "")
  foreach(setting +all -all)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${setting} ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    separate_arguments(list_${setting} UNIX_COMMAND "${text}")
  endforeach()
  set(hardening ${list_+all})
  if(list_-all)
    list(REMOVE_ITEM hardening ${list_-all})
  endif()
  set(${out} ${hardening} PARENT_SCOPE)
endfunction()

function(vindaro_add_hardening_flags)
  if(NOT VINDARO_HARDENING OR VINDARO_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: the player is built without hardening flags")
    return()
  endif()
  vindaro_hardening_flags_of(CPPFLAGS cpp)
  vindaro_hardening_flags_of(CXXFLAGS cxx)
  vindaro_hardening_flags_of(LDFLAGS ld)
  message(STATUS "Hardening flags: ${cpp} ${cxx} ${ld}")
  add_compile_options(${cpp} ${cxx})
  add_link_options(${ld})
endfunction()

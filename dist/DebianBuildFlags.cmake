# SPDX-FileCopyrightText: 2026 The Torvel Chain Calculator developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Debian's hardening for every optimised build, the Release tree from which
# the package is made included: the flags dpkg-buildflags gives a package
# built with DEB_BUILD_MAINT_OPTIONS=hardening=+all (stack protector,
# fortified C library functions, read-only relocations bound at start-up,
# format-string checks), taken from dpkg-buildflags where it is installed
# (so a distribution's or a user's DEB_*FLAGS settings count, as they do for
# Debian's own packages) and otherwise bookworm's own. Added to them:
# position-independent executables (GCC on Debian makes them anyway) and
# -fcf-protection (Intel CET), which Debian adds from trixie on.
#
# Optimisation and debug information stay the build type's: dpkg-buildflags'
# -O2 and -g are left out. None of these flags touches floating-point
# semantics; the check at the end refuses any that would, whatever
# dpkg-buildflags was told, since every table depends on each rounding.

option(TORVEL_HARDEN "Build optimised trees with Debian's hardening flags" ON)
set(TORVEL_HARDENED OFF)  # whether this tree is; the package test reads it

# Sanitizer builds (scripts/sanitize.sh, the ThreadSanitizer tree) bring their
# own run-time checks and are left as they are.
if(TORVEL_HARDEN AND NOT TORVEL_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(torvel_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
  set(torvel_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(torvel_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      # From the source folder, so that -ffile-prefix-map maps it to ".".
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O|g)")
      set(torvel_${kind} ${flags})
    endforeach()
  endif()
  # Control-flow protection exists for x86 alone.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    list(APPEND torvel_CXXFLAGS -fcf-protection)
  endif()

  foreach(flag IN LISTS torvel_CPPFLAGS torvel_CXXFLAGS torvel_LDFLAGS)
    if(flag MATCHES "fast-math|unsafe-math|finite-math|associative-math|reciprocal-math|signed-zeros|trapping-math|rounding-math|fp-contract|excess-precision|^-Ofast|^-mfpmath|^-mpc[0-9]")
      message(FATAL_ERROR "The build flag ${flag} (from dpkg-buildflags) would change the "
        "floating-point arithmetic every table depends on; remove it from DEB_*FLAGS")
    endif()
  endforeach()
  string(JOIN " " shown ${torvel_CPPFLAGS} ${torvel_CXXFLAGS})
  string(JOIN " " linker ${torvel_LDFLAGS})
  message(STATUS "Hardening flags: ${shown}; linker: ${linker}")

  add_compile_options(${torvel_CPPFLAGS} ${torvel_CXXFLAGS})
  add_link_options(${torvel_LDFLAGS})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  set(TORVEL_HARDENED ON)
endif()

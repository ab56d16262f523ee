# Third-party libraries, built by scripts/setup.sh from Debian's source packages
# into DEPS_PREFIX, one prefix per target architecture (the toolchain file
# names it); zlib comes from Debian's libz-mingw-w64-dev.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(TOVRIN_ARCH x86_64 CACHE INTERNAL "Target architecture of this build folder")
else()
  set(TOVRIN_ARCH i686 CACHE INTERNAL "Target architecture of this build folder")
endif()
set(DEPS_PREFIX "${CMAKE_SOURCE_DIR}/build/deps/${TOVRIN_ARCH}/prefix" CACHE PATH "Prefix of the cross-built dependencies")
set(MINGW_SYSROOT /usr/${TOVRIN_ARCH}-w64-mingw32)

foreach(lib curl tinyxml minizip)
  if(NOT EXISTS "${DEPS_PREFIX}/lib/lib${lib}.a")
    message(FATAL_ERROR "${DEPS_PREFIX}/lib/lib${lib}.a is missing: run scripts/setup.sh first (ARCH=${TOVRIN_ARCH})")
  endif()
endforeach()

add_library(deps_zlib STATIC IMPORTED GLOBAL)
set_target_properties(deps_zlib PROPERTIES
  IMPORTED_LOCATION "${MINGW_SYSROOT}/lib/libz.a"
  INTERFACE_INCLUDE_DIRECTORIES "${MINGW_SYSROOT}/include")

add_library(deps_curl STATIC IMPORTED GLOBAL)
set_target_properties(deps_curl PROPERTIES
  IMPORTED_LOCATION "${DEPS_PREFIX}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${DEPS_PREFIX}/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt")

add_library(deps_tinyxml STATIC IMPORTED GLOBAL)
set_target_properties(deps_tinyxml PROPERTIES
  IMPORTED_LOCATION "${DEPS_PREFIX}/lib/libtinyxml.a"
  INTERFACE_INCLUDE_DIRECTORIES "${DEPS_PREFIX}/include")

add_library(deps_minizip STATIC IMPORTED GLOBAL)
set_target_properties(deps_minizip PROPERTIES
  IMPORTED_LOCATION "${DEPS_PREFIX}/lib/libminizip.a"
  INTERFACE_INCLUDE_DIRECTORIES "${DEPS_PREFIX}/include/minizip"
  INTERFACE_LINK_LIBRARIES deps_zlib)

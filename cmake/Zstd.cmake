# zstd for the launcher and the Windows publisher: Debian's libzstd source
# (tools/fetch-zstd.sh puts it in third_party/zstd), built here by its own
# CMake as a static library, so a Windows build needs no DLL beside it.
# Native builds use the system's libzstd (Debian's libzstd-dev).
# Defines the target velmora_zstd.
if(WIN32)
  set(VELMORA_ZSTD_SOURCE_DIR "${CMAKE_SOURCE_DIR}/third_party/zstd" CACHE PATH
      "zstd source tree (tools/fetch-zstd.sh)")
  if(NOT EXISTS "${VELMORA_ZSTD_SOURCE_DIR}/build/cmake/CMakeLists.txt")
    message(FATAL_ERROR "No zstd source in ${VELMORA_ZSTD_SOURCE_DIR}: run tools/fetch-zstd.sh "
                        "or set VELMORA_ZSTD_SOURCE_DIR to a zstd source tree")
  endif()
  # The library only: one thread per stream (the launcher runs its own
  # threads), no legacy formats, no programs or tests.
  set(ZSTD_BUILD_STATIC ON CACHE BOOL "" FORCE)
  set(ZSTD_BUILD_SHARED OFF CACHE BOOL "" FORCE)
  set(ZSTD_BUILD_PROGRAMS OFF CACHE BOOL "" FORCE)
  set(ZSTD_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(ZSTD_BUILD_CONTRIB OFF CACHE BOOL "" FORCE)
  set(ZSTD_LEGACY_SUPPORT OFF CACHE BOOL "" FORCE)
  set(ZSTD_MULTITHREAD_SUPPORT OFF CACHE BOOL "" FORCE)
  if(MSVC)
    set(ZSTD_USE_STATIC_RUNTIME OFF CACHE BOOL "" FORCE)
  endif()
  add_subdirectory("${VELMORA_ZSTD_SOURCE_DIR}/build/cmake" "${CMAKE_BINARY_DIR}/zstd" EXCLUDE_FROM_ALL)
  add_library(velmora_zstd INTERFACE)
  target_link_libraries(velmora_zstd INTERFACE libzstd_static)
  target_include_directories(velmora_zstd SYSTEM INTERFACE "${VELMORA_ZSTD_SOURCE_DIR}/lib")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VELMORA_LIBZSTD REQUIRED IMPORTED_TARGET libzstd)
  add_library(velmora_zstd INTERFACE)
  target_link_libraries(velmora_zstd INTERFACE PkgConfig::VELMORA_LIBZSTD)
endif()

# cmake -DKEYS=... [-DTHRESHOLD=N] [-DHEX=...] -P check_keys.cmake: runs the
# configure-time key check on KEYS (it stops with an error on a bad key),
# with THRESHOLD the root threshold's check against KEYS as roots, and with HEX
# prints the base64 that the build makes of those bytes.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PublicKeys.cmake)
velmora_check_public_keys(VELMORA_PUBLIC_KEYS "${KEYS}")
if(DEFINED THRESHOLD)
  velmora_check_root_threshold("${THRESHOLD}" "${KEYS}")
endif()
if(DEFINED HEX)
  velmora_base64_from_hex("${HEX}" text)
  message(STATUS "base64=${text}")
endif()

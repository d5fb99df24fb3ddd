# cmake -DKEYS=... [-DHEX=...] -P check_keys.cmake: runs the configure-time
# key check on KEYS (it stops with an error on a bad key), and with HEX
# prints the base64 that the build makes of those bytes.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PublicKeys.cmake)
velmora_check_public_keys(VELMORA_PUBLIC_KEYS "${KEYS}")
if(DEFINED HEX)
  velmora_base64_from_hex("${HEX}" text)
  message(STATUS "base64=${text}")
endif()

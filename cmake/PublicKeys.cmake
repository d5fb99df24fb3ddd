# Public keys built into launcher executables. A key is what
# `velmora-publish keygen` prints: base64 of the 65-byte uncompressed P-256
# point, which is 88 characters beginning with "B" (the byte 04).

# Stops the configure when a key of KEYS (a list) is not such a key.
function(velmora_check_public_keys SETTING KEYS)
  foreach(key IN LISTS KEYS)
    string(LENGTH "${key}" length)
    # Byte 04 first; the two bits the last character has over are zero.
    if(NOT length EQUAL 88 OR NOT key MATCHES "^B[A-P][A-Za-z0-9+/]*[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR "${SETTING}: \"${key}\" is not a public key. Give the line that "
                          "`velmora-publish keygen` printed (88 characters of base64 of an "
                          "uncompressed P-256 point); separate several keys with \";\".")
    endif()
  endforeach()
endfunction()

# Stops the configure unless THRESHOLD is a whole number from 1 to the
# number of root keys in ROOTS (any whole number from 1 without roots).
function(velmora_check_root_threshold THRESHOLD ROOTS)
  list(LENGTH ROOTS count)
  if(NOT THRESHOLD MATCHES "^[1-9][0-9]?$" OR (count GREATER 0 AND THRESHOLD GREATER count))
    message(FATAL_ERROR "VELMORA_ROOT_THRESHOLD: \"${THRESHOLD}\" is not a number of root keys "
                        "from 1 to the ${count} given in VELMORA_ROOT_KEYS.")
  endif()
endfunction()

# Stops the configure when PRODUCT is not a name velmora-publish --product
# takes (or empty).
function(velmora_check_product PRODUCT)
  if(NOT PRODUCT STREQUAL "" AND NOT PRODUCT MATCHES "^[A-Za-z0-9._-]+$")
    message(FATAL_ERROR "VELMORA_PRODUCT: \"${PRODUCT}\" is not a product name: 1 to 64 "
                        "characters of A-Z a-z 0-9 . _ -")
  endif()
  string(LENGTH "${PRODUCT}" length)
  if(length GREATER 64)
    message(FATAL_ERROR "VELMORA_PRODUCT: longer than 64 characters")
  endif()
endfunction()

# Makes TARGET trust the keys of KEYS directly, and (after ROOTS) the root
# keys that certify release keys through launcher/keys.txt, ROOT_THRESHOLD
# of them (default 1) to a file, for the product PRODUCT (default
# VELMORA_PRODUCT): its own copy of src/app/BuiltInKeys.cpp reads them from a
# header written for it alone.
function(velmora_trust_keys TARGET SETTING KEYS)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "ROOT_THRESHOLD;PRODUCT" "ROOTS")
  if(NOT DEFINED arg_ROOT_THRESHOLD)
    set(arg_ROOT_THRESHOLD 1)
  endif()
  velmora_check_public_keys("${SETTING}" "${KEYS}")
  velmora_check_public_keys("root keys of ${TARGET}" "${arg_ROOTS}")
  velmora_check_root_threshold("${arg_ROOT_THRESHOLD}" "${arg_ROOTS}")
  set(product "${VELMORA_PRODUCT}")
  if(DEFINED arg_PRODUCT)
    set(product "${arg_PRODUCT}")
  endif()
  velmora_check_product("${product}")
  set(list "")
  foreach(key IN LISTS KEYS)
    string(APPEND list "\"${key}\", ")
  endforeach()
  set(roots "")
  foreach(key IN LISTS arg_ROOTS)
    string(APPEND roots "\"${key}\", ")
  endforeach()
  set(dir "${CMAKE_BINARY_DIR}/generated/keys/${TARGET}")
  file(CONFIGURE OUTPUT "${dir}/TrustedKeyList.h" CONTENT "// Generated at configure time from ${SETTING}; do not edit.
#pragma once
#define VELMORA_TRUSTED_KEYS ${list}
#define VELMORA_ROOT_KEYS ${roots}
#define VELMORA_ROOT_THRESHOLD ${arg_ROOT_THRESHOLD}
#define VELMORA_BUILT_IN_PRODUCT \"${product}\"
" @ONLY)
  target_sources(${TARGET} PRIVATE "${PROJECT_SOURCE_DIR}/src/app/BuiltInKeys.cpp")
  target_include_directories(${TARGET} PRIVATE "${dir}")
endfunction()

# Base64 of the bytes given as hexadecimal digits.
function(velmora_base64_from_hex HEX OUT)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${HEX}" digits)
  math(EXPR count "${digits} / 2")
  set(text "")
  set(at 0)
  while(at LESS count)
    math(EXPR have "${count} - ${at}")
    if(have GREATER 3)
      set(have 3)
    endif()
    set(value 0)
    foreach(i RANGE 0 2)
      math(EXPR value "${value} * 256")
      if(i LESS have)
        math(EXPR pos "(${at} + ${i}) * 2")
        string(SUBSTRING "${HEX}" ${pos} 2 byte)
        math(EXPR value "${value} + 0x${byte}")
      endif()
    endforeach()
    foreach(k RANGE 0 3)
      if(k GREATER have)
        string(APPEND text "=")
      else()
        math(EXPR index "(${value} >> (18 - 6 * ${k})) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 c)
        string(APPEND text "${c}")
      endif()
    endforeach()
    math(EXPR at "${at} + 3")
  endwhile()
  set(${OUT} "${text}" PARENT_SCOPE)
endfunction()

# A throwaway P-256 key pair for the tests: the private key (PKCS#8 PEM, made
# once by the openssl command) stays at KEY_FILE in the build folder for the
# end-to-end scripts to sign with; OUT gets the public key's text.
function(velmora_test_key_pair KEY_FILE OUT)
  find_program(VELMORA_OPENSSL openssl)
  if(NOT VELMORA_OPENSSL)
    message(FATAL_ERROR "The tests need the openssl command to make their signing key")
  endif()
  if(NOT EXISTS "${KEY_FILE}")
    execute_process(COMMAND "${VELMORA_OPENSSL}" genpkey -algorithm EC
                            -pkeyopt ec_paramgen_curve:P-256 -out "${KEY_FILE}"
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      file(REMOVE "${KEY_FILE}")
      message(FATAL_ERROR "openssl could not make the test signing key: ${error}")
    endif()
  endif()
  set(der "${KEY_FILE}.pub.der")
  execute_process(COMMAND "${VELMORA_OPENSSL}" pkey -in "${KEY_FILE}" -pubout -outform DER
                          -out "${der}"
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "openssl could not read ${KEY_FILE}: ${error}")
  endif()
  # SubjectPublicKeyInfo of a P-256 key: 26 bytes of header, then the point.
  file(READ "${der}" header HEX LIMIT 26)
  file(READ "${der}" point HEX OFFSET 26)
  file(REMOVE "${der}")
  if(NOT header STREQUAL "3059301306072a8648ce3d020106082a8648ce3d030107034200")
    message(FATAL_ERROR "${KEY_FILE} is not a P-256 key")
  endif()
  velmora_base64_from_hex("${point}" text)
  set(${OUT} "${text}" PARENT_SCOPE)
endfunction()

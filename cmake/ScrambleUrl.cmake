# Writes a header holding the built-in update server URL in scrambled form:
# each byte XOR a running key that starts at KEY_START and advances by
# KEY_STEP per character. Keeps the URL from showing up as plain text in the
# executable. Called at configure time with URL, KEY_START, KEY_STEP, OUT.
function(velmora_write_scrambled_url URL KEY_START KEY_STEP OUT)
  string(LENGTH "${URL}" len)
  if(len GREATER 1023)
    message(FATAL_ERROR "VELMORA_DEFAULT_URL is ${len} characters; at most 1023 fit")
  endif()
  if(NOT URL MATCHES "^[ -~]*$")
    message(FATAL_ERROR "VELMORA_DEFAULT_URL must be printable ASCII")
  endif()
  string(HEX "${URL}" hex)
  set(bytes "")
  set(key ${KEY_START})
  math(EXPR last "${len} - 1")
  if(len GREATER 0)
    foreach(i RANGE 0 ${last})
      math(EXPR pos "${i} * 2")
      string(SUBSTRING "${hex}" ${pos} 2 hb)
      math(EXPR b "0x${hb} ^ ${key}" OUTPUT_FORMAT HEXADECIMAL)
      string(APPEND bytes "${b}, ")
      math(EXPR key "(${key} + ${KEY_STEP}) & 255")
    endforeach()
  else()
    set(bytes "0")
  endif()
  file(CONFIGURE OUTPUT "${OUT}" CONTENT "// Generated at configure time from VELMORA_DEFAULT_URL; do not edit.
#pragma once
static const unsigned char kScrambledUrl[] = { ${bytes} };
static const int kScrambledUrlLength = ${len};
static const unsigned char kScrambleKeyStart = ${KEY_START};
static const unsigned char kScrambleKeyStep = ${KEY_STEP};
" @ONLY)
endfunction()

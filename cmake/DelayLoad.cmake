# Delay-load import libraries for MinGW, whose linker has no load flags for
# an executable's imports: the DLLs named here load on first use through
# LoadLibrary, which start-up has limited to System32, instead of from the
# executable's folder. (MSVC: /DELAYLOAD or /DEPENDENTLOADFLAG.)
#
# velmora_delay_load(<out variable> <library>...) makes lib<library>_delay.a
# for each, exporting all that the toolchain's import library exports.
find_program(VELMORA_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)

function(velmora_delay_load out)
  set(libraries)
  foreach(name IN LISTS ARGN)
    find_library(VELMORA_IMPORT_${name} NAMES lib${name}.a REQUIRED)
    execute_process(COMMAND ${CMAKE_NM} ${VELMORA_IMPORT_${name}}
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot list ${VELMORA_IMPORT_${name}}")
    endif()
    string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z0-9_@]+" exports "${symbols}")
    set(def "LIBRARY ${name}.dll\nEXPORTS\n")
    foreach(line IN LISTS exports)
      string(REGEX REPLACE ".* T " "" symbol "${line}")
      string(APPEND def "${symbol}\n")
    endforeach()
    set(def_file ${CMAKE_BINARY_DIR}/delayload/${name}.def)
    set(lib_file ${CMAKE_BINARY_DIR}/delayload/lib${name}_delay.a)
    file(WRITE ${def_file} "${def}")
    execute_process(COMMAND ${VELMORA_DLLTOOL} --input-def ${def_file} --dllname ${name}.dll
                            --output-delaylib ${lib_file}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dlltool failed for ${name}")
    endif()
    list(APPEND libraries ${lib_file})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

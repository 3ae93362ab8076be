cmake_minimum_required(VERSION 3.25)
# Fails when an include runs against the direction of the rooms:
#
#   store -> readers -> shell -> masterdata -> piecework, wages, maintenance -> reports -> app
#
# A source may include headers of its own folder and of any folder to the left of it, never of
# one to its right, nor of another folder on its own level (piecework and wages do not include
# each other: what both need lives below them, what needs both lives in reports). A top-level
# folder with sources that has no place here fails too, so that a new room is placed on purpose.
# Input: SOURCE_DIR.

# One entry per level, lowest first; folders of one level joined with "|".
set(levels "store" "readers" "shell" "masterdata" "piecework|wages|maintenance" "reports" "app")
# Folders outside the product: they may include anything and nothing includes them.
set(outside tests bench docs rep)

# Includes allowed to run against the direction for a while, "file: header" each. An entry that
# no longer occurs fails the test: remove it then.
set(pending)

# A folder's level: its index in levels.
function(level_of folder out)
  set(n 0)
  foreach(level IN LISTS levels)
    string(REPLACE "|" ";" members "${level}")
    if(folder IN_LIST members)
      set(${out} ${n} PARENT_SCOPE)
      return()
    endif()
    math(EXPR n "${n} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

set(faults "")
set(seen_pending "")
set(checked 0)
file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(folder IN LISTS entries)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}" OR folder MATCHES "^\\." OR folder IN_LIST outside
     OR EXISTS "${SOURCE_DIR}/${folder}/CMakeCache.txt")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    continue()
  endif()
  level_of("${folder}" own)
  if(own EQUAL -1)
    list(APPEND faults "${folder}/ has no place in the layering (tests/layering/check_folders.cmake)")
    continue()
  endif()
  foreach(src IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    # Both spellings: "store/Sql.h" and <store/Sql.h> (a folder of the system, <sys/stat.h>, has
    # no level and passes).
    file(STRINGS "${SOURCE_DIR}/${src}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^/\">]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]+)[\">].*" "\\1" inc "${line}")
      string(REGEX REPLACE "/.*" "" target "${inc}")
      if(target STREQUAL folder)
        continue()
      endif()
      level_of("${target}" theirs)
      if(theirs EQUAL -1 OR theirs LESS own)
        continue()
      endif()
      set(fault "${src}: ${inc}")
      if(fault IN_LIST pending)
        list(APPEND seen_pending "${fault}")
        continue()
      endif()
      if(theirs EQUAL own)
        list(APPEND faults "${fault} (sideways: ${folder} and ${target} are on one level)")
      else()
        list(APPEND faults "${fault} (upward: ${target} is above ${folder})")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(p IN LISTS pending)
  if(NOT p IN_LIST seen_pending)
    list(APPEND faults "no longer occurs, remove it from the pending list: ${p}")
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the direction of the rooms:\n  ${text}")
endif()
message(STATUS "${checked} sources checked; every include runs down the rooms")

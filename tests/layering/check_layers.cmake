cmake_minimum_required(VERSION 3.25)
# Fails when a source of the core library includes a widgets, charts or printing header or a
# header of the forms library, and when a source of the chart library includes a printing header
# or a header of the forms library.
# Inputs: SOURCE_DIR, CORE_LIST, UI_LIST, CHARTS_LIST (one path per line), FORBIDDEN_DIRS
# (include folders of the libraries the core must not use; every header directly inside them is
# off limits, as is the folder's own name, e.g. <QtWidgets/QWidget> or <QtWidgets>),
# CHARTS_FORBIDDEN_DIRS (the same for the chart library).

file(STRINGS "${CORE_LIST}" core_sources)
file(STRINGS "${UI_LIST}" ui_sources)
set(charts_sources "")
if(CHARTS_LIST)
  file(STRINGS "${CHARTS_LIST}" charts_sources)
endif()

# The headers inside the include folders given, as they may be written in an include.
function(headers_of dirs out)
  set(found "")
  foreach(dir IN LISTS dirs)
    if(NOT IS_DIRECTORY "${dir}")
      continue()
    endif()
    get_filename_component(module "${dir}" NAME)
    if(module MATCHES "^Qt")
      list(APPEND found "${module}")
      file(GLOB headers RELATIVE "${dir}" "${dir}/*")
      foreach(h IN LISTS headers)
        list(APPEND found "${h}" "${module}/${h}")
      endforeach()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

headers_of("${FORBIDDEN_DIRS}" forbidden_headers)
list(LENGTH forbidden_headers n)
if(n EQUAL 0)
  message(FATAL_ERROR "no QtWidgets headers found in: ${FORBIDDEN_DIRS}")
endif()
headers_of("${CHARTS_FORBIDDEN_DIRS}" charts_forbidden_headers)

# Headers of the forms library, as the code includes them ("shell/DataGrid.h").
set(ui_headers "")
foreach(src IN LISTS ui_sources)
  if(src MATCHES "\\.h$" AND src MATCHES "^${SOURCE_DIR}/")
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${src}")
    list(APPEND ui_headers "${rel}")
  endif()
endforeach()

set(faults "")
set(checked 0)
# Every include of the sources that is in the forbidden list or a forms header goes to faults.
macro(check_sources sources forbidden)
  foreach(src IN LISTS ${sources})
    if(NOT src MATCHES "^${SOURCE_DIR}/" OR NOT EXISTS "${src}")
      continue() # generated files (moc)
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${src}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" inc "${line}")
      if(inc IN_LIST ${forbidden} OR inc IN_LIST ui_headers)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${src}")
        list(APPEND faults "${rel}: ${inc}")
      endif()
    endforeach()
  endforeach()
endmacro()

check_sources(core_sources forbidden_headers)
if(checked EQUAL 0)
  message(FATAL_ERROR "no core sources to check in ${CORE_LIST}")
endif()
check_sources(charts_sources charts_forbidden_headers)

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "core or chart sources include widgets, printing or forms headers:\n  ${text}")
endif()
message(STATUS "${checked} core and chart sources checked; none includes a header it must not")

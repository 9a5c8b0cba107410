# Which SPIRV-Tools source trees vesk_spirv_tools_source_problem() takes, on small stand-ins
# made under WORK. Run by CTest:
#   cmake -DWORK=<scratch folder> -P cmake/spirv_tools_source_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/SpirvToolsSource.cmake)

file(REMOVE_RECURSE "${WORK}")
set(_files source/opt/ir_context.h include/spirv-tools/libspirv.h
    utils/generate_grammar_tables.py utils/generate_language_headers.py)

# Makes the stand-in NAME: the files the build uses (unless NO_FILES), a CHANGES file whose
# newest entry is NEWEST, and the fetch script's .complete marker with MARKED.
function(make_tree name newest)
  cmake_parse_arguments(ARG "MARKED;NO_FILES" "" "" ${ARGN})
  set(dir "${WORK}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  if(NOT ARG_NO_FILES)
    foreach(f IN LISTS _files)
      file(WRITE "${dir}/${f}" "")
    endforeach()
    file(WRITE "${dir}/CHANGES" "Revision history for SPIRV-Tools\n\n${newest} 2023-01-17\n"
                                "  - General\nv2022.4 2022-11-04\n")
  endif()
  if(ARG_MARKED)
    file(WRITE "${dir}/.complete" "")
  endif()
endfunction()

make_tree(fetched "" MARKED NO_FILES)
make_tree(upstream v2023.1)
make_tree(older v2022.4)
make_tree(newer v2023.10)
make_tree(empty "" NO_FILES)

# Each case: folder | installed package version | start of the problem (empty: taken).
set(_cases
    "fetched|2023.1-2|"
    "upstream|2023.1-2|"
    "upstream|1:2023.1+dfsg-2|"
    "older|2023.1-2|its CHANGES file names 'v2022.4' as the newest version"
    "newer|2023.1-2|its CHANGES file names 'v2023.10' as the newest version"
    "empty|2023.1-2|it has neither the .complete file that scripts/fetch-spirv-tools-source.sh"
    "missing|2023.1-2|no such folder")
set(_failed)
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _fields "${_case}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _version)
  list(LENGTH _fields _count)
  set(_expected "")
  if(_count GREATER 2)
    list(GET _fields 2 _expected)
  endif()
  vesk_spirv_tools_source_problem("${WORK}/${_name}" "${_version}" _problem)
  if(_expected STREQUAL "")
    if(NOT _problem STREQUAL "")
      list(APPEND _failed "${_name} (${_version}) refused: ${_problem}")
    endif()
  else()
    string(FIND "${_problem}" "${_expected}" _at)
    if(NOT _at EQUAL 0)
      list(APPEND _failed "${_name} (${_version}): '${_problem}', expected '${_expected}...'")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(_failed)
  list(JOIN _failed "\n  " _report)
  message(FATAL_ERROR "SPIRV-Tools source trees:\n  ${_report}")
endif()

# SPIRV-Tools' internal headers (the in-memory module and its analyses) come
# from the Debian source package matching the installed spirv-tools, unpacked
# into .cache/ by scripts/fetch-spirv-tools-source.sh, or from any SPIRV-Tools
# source tree of the same version named by VESK_SPIRV_TOOLS_SOURCE_DIR. Three of the headers it
# includes are generated from the grammar files of spirv-headers; they are made
# here, in the build tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

execute_process(
  COMMAND dpkg-query -W -f=\${Version} spirv-tools
  OUTPUT_VARIABLE VESK_SPIRV_TOOLS_VERSION
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _vesk_dpkg_rc)
if(NOT _vesk_dpkg_rc EQUAL 0)
  message(FATAL_ERROR "spirv-tools is not installed (run scripts/setup.sh)")
endif()

set(VESK_SPIRV_TOOLS_SOURCE_DIR
  "${CMAKE_CURRENT_SOURCE_DIR}/.cache/spirv-tools-${VESK_SPIRV_TOOLS_VERSION}"
  CACHE PATH "SPIRV-Tools source of the installed package's version")
include(${CMAKE_CURRENT_LIST_DIR}/SpirvToolsSource.cmake)
vesk_spirv_tools_source_problem("${VESK_SPIRV_TOOLS_SOURCE_DIR}" "${VESK_SPIRV_TOOLS_VERSION}"
                                _vesk_spirv_tools_problem)
if(_vesk_spirv_tools_problem)
  message(FATAL_ERROR
    "SPIRV-Tools ${VESK_SPIRV_TOOLS_VERSION} source not found in "
    "${VESK_SPIRV_TOOLS_SOURCE_DIR}: ${_vesk_spirv_tools_problem}. Run "
    "scripts/fetch-spirv-tools-source.sh, which unpacks it into the checkout's .cache/ (the "
    "default of VESK_SPIRV_TOOLS_SOURCE_DIR), or set VESK_SPIRV_TOOLS_SOURCE_DIR to a "
    "SPIRV-Tools source tree of that version.")
endif()

set(_vesk_grammar_dir /usr/include/spirv/unified1)
set(_vesk_gen_dir "${CMAKE_CURRENT_BINARY_DIR}/spirv-tools-gen")
file(MAKE_DIRECTORY "${_vesk_gen_dir}")
set(_vesk_utils "${VESK_SPIRV_TOOLS_SOURCE_DIR}/utils")

add_custom_command(
  OUTPUT "${_vesk_gen_dir}/extension_enum.inc" "${_vesk_gen_dir}/enum_string_mapping.inc"
  COMMAND Python3::Interpreter "${_vesk_utils}/generate_grammar_tables.py"
    --spirv-core-grammar=${_vesk_grammar_dir}/spirv.core.grammar.json
    --extinst-debuginfo-grammar=${_vesk_grammar_dir}/extinst.debuginfo.grammar.json
    --extinst-cldebuginfo100-grammar=${_vesk_grammar_dir}/extinst.opencl.debuginfo.100.grammar.json
    --extension-enum-output=${_vesk_gen_dir}/extension_enum.inc
    --enum-string-mapping-output=${_vesk_gen_dir}/enum_string_mapping.inc
    --output-language=c++
  DEPENDS "${_vesk_utils}/generate_grammar_tables.py"
  COMMENT "Generating SPIRV-Tools extension_enum.inc")

foreach(_name OpenCLDebugInfo100 NonSemanticShaderDebugInfo100)
  if(_name STREQUAL "OpenCLDebugInfo100")
    set(_grammar extinst.opencl.debuginfo.100.grammar.json)
  else()
    set(_grammar extinst.nonsemantic.shader.debuginfo.100.grammar.json)
  endif()
  add_custom_command(
    OUTPUT "${_vesk_gen_dir}/${_name}.h"
    COMMAND Python3::Interpreter "${_vesk_utils}/generate_language_headers.py"
      --extinst-grammar=${_vesk_grammar_dir}/${_grammar}
      --extinst-output-path=${_vesk_gen_dir}/${_name}.h
    DEPENDS "${_vesk_utils}/generate_language_headers.py"
    COMMENT "Generating SPIRV-Tools ${_name}.h")
endforeach()

add_custom_target(vesk_spirv_tools_generated DEPENDS
  "${_vesk_gen_dir}/extension_enum.inc"
  "${_vesk_gen_dir}/OpenCLDebugInfo100.h"
  "${_vesk_gen_dir}/NonSemanticShaderDebugInfo100.h")

add_library(vesk_spirv_tools_internal INTERFACE)
add_dependencies(vesk_spirv_tools_internal vesk_spirv_tools_generated)
# SYSTEM: their own warnings are not ours to fix.
target_include_directories(vesk_spirv_tools_internal SYSTEM INTERFACE
  "${VESK_SPIRV_TOOLS_SOURCE_DIR}"
  "${VESK_SPIRV_TOOLS_SOURCE_DIR}/include"
  "${_vesk_gen_dir}")
target_link_libraries(vesk_spirv_tools_internal INTERFACE SPIRV-Tools-opt SPIRV-Tools-static)

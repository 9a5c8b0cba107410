# Which SPIRV-Tools source trees the build takes for the library's internal headers. Kept apart
# from SpirvToolsInternal.cmake so that cmake/spirv_tools_source_check.cmake can run it in
# script mode.
#
# vesk_spirv_tools_source_problem(DIR PACKAGE_VERSION OUT) sets OUT to the empty string when DIR
# is a SPIRV-Tools source tree that matches the installed package PACKAGE_VERSION (a Debian
# version such as 2023.1-2), else to the reason it is not. Taken are the folder that
# scripts/fetch-spirv-tools-source.sh unpacks, which its `.complete` file marks as whole, and
# any other tree that holds the files the build uses and whose CHANGES file names the package's
# upstream version (2023.1) as its newest.
function(vesk_spirv_tools_source_problem dir package_version out)
  if(NOT IS_DIRECTORY "${dir}")
    set(${out} "no such folder" PARENT_SCOPE)
    return()
  endif()
  if(EXISTS "${dir}/.complete")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(missing)
  foreach(file source/opt/ir_context.h include/spirv-tools/libspirv.h
               utils/generate_grammar_tables.py utils/generate_language_headers.py CHANGES)
    if(NOT EXISTS "${dir}/${file}")
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    set(${out} "it has neither the .complete file that scripts/fetch-spirv-tools-source.sh \
leaves in a whole unpack nor ${missing}" PARENT_SCOPE)
    return()
  endif()
  # The upstream version: the digits and dots after an epoch, before any Debian suffix.
  string(REGEX MATCH "^([0-9]+:)?([0-9.]+)" _ "${package_version}")
  set(upstream "${CMAKE_MATCH_2}")
  file(STRINGS "${dir}/CHANGES" newest REGEX "^v[0-9]" LIMIT_COUNT 1)
  string(REGEX MATCH "^v[0-9.]+" newest "${newest}")
  if(NOT newest STREQUAL "v${upstream}")
    set(${out} "its CHANGES file names '${newest}' as the newest version, not the installed \
package's 'v${upstream}'" PARENT_SCOPE)
    return()
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

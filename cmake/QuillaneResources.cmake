# Embedding built-in data files into a target, in the stored form of the
# resource components (src/runtime/streams/resource_groups.h):
#
#   quillane_embed_resource_group(<target> NAME <name> FILES <file>...)
#     one zlib-compressed group; each file is an entry named after its file
#     name, looked up with TorvResourceGroupInline::SaveResourceToStream.
#   quillane_embed_resource_inline(<target> NAME <name> FILE <file>)
#     one file stored unchanged, read through TorvResourceInline.
#
# At run time the owner calls LoadEmbedded("<name>") on its component.
# Relative file names are taken from the calling folder. The packer
# (tools/resource_packer) writes a source file with the bytes and a start-up
# registration; it becomes a small library that <target> links as a whole
# archive, so the registration is kept even though nothing refers to it.

function(_quillane_embed_resource mode target name)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quillane_embed_resource_${mode}: no target ${target}")
  endif()
  if(NOT name MATCHES "^[A-Za-z0-9_.-]+$")
    message(FATAL_ERROR "quillane_embed_resource_${mode}: invalid name \"${name}\"")
  endif()
  set(files)
  foreach(file IN LISTS ARGN)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND files "${file}")
  endforeach()
  if(NOT files)
    message(FATAL_ERROR "quillane_embed_resource_${mode}: no files for ${name}")
  endif()

  string(MAKE_C_IDENTIFIER "${name}" id)
  set(library quillane_resource_${id})
  if(TARGET ${library})
    message(FATAL_ERROR "quillane_embed_resource_${mode}: the name ${name} is already embedded")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/quillane_resources/${id}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:quillane_packer> ${mode} "${output}" "${name}" "${PROJECT_SOURCE_DIR}" ${files}
    DEPENDS quillane_packer ${files}
    COMMENT "Packing resource ${name}"
    VERBATIM)
  add_library(${library} STATIC "${output}")
  target_link_libraries(${library} PUBLIC quillane_runtime)
  target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
endfunction()

function(quillane_embed_resource_group target)
  cmake_parse_arguments(ARG "" "NAME" "FILES" ${ARGN})
  _quillane_embed_resource(group ${target} "${ARG_NAME}" ${ARG_FILES})
endfunction()

function(quillane_embed_resource_inline target)
  cmake_parse_arguments(ARG "" "NAME;FILE" "" ${ARGN})
  _quillane_embed_resource(inline ${target} "${ARG_NAME}" ${ARG_FILE})
endfunction()

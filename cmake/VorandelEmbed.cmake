# vorandel_embed_zstd(<target> INPUT <file> NAMESPACE <namespace> NAME <name>)
#
# Compresses <file> with zstd at build time and compiles the bytes into <target> as
# `const char <name>[]` and `const std::size_t <name>Size` in <namespace>; the target
# declares them itself and decompresses them when it needs the data.
function(vorandel_embed_zstd target)
  cmake_parse_arguments(ARG "" "INPUT;NAMESPACE;NAME" "" ${ARGN})
  if(NOT TARGET vorandel-embed-zstd)
    add_executable(vorandel-embed-zstd ${PROJECT_SOURCE_DIR}/cmake/tools/embed_zstd.cpp)
    target_link_libraries(vorandel-embed-zstd PRIVATE vorandel_zstd)
  endif()
  set(output_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(output ${output_dir}/${ARG_NAME}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND vorandel-embed-zstd ${ARG_INPUT} ${output} ${ARG_NAMESPACE} ${ARG_NAME}
    DEPENDS vorandel-embed-zstd ${ARG_INPUT}
    COMMENT "Compressing and embedding ${ARG_INPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

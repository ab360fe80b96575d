# Build-time parts of the shell layer: the embedding tool, the asset store
# generated from frontend/ and the context generated from vorta.conf.json.
# Included by src/CMakeLists.txt after the `vorta` library exists.

add_executable(vorta-embutir ${CMAKE_CURRENT_LIST_DIR}/ferramentas/embutir.cpp)
target_link_libraries(vorta-embutir PRIVATE nlohmann_json::nlohmann_json PkgConfig::BROTLI)

set(VORTA_FRONTEND ${PROJECT_SOURCE_DIR}/frontend)
set(VORTA_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
set(VORTA_CONF ${PROJECT_SOURCE_DIR}/vorta.conf.json)
set(VORTA_GERADO ${CMAKE_BINARY_DIR}/gerado/vorta)

file(GLOB_RECURSE VORTA_ARQUIVOS_PAGINA CONFIGURE_DEPENDS ${VORTA_FRONTEND}/*)
set(VORTA_DEPENDENCIAS_ATIVOS ${VORTA_ARQUIVOS_PAGINA})
# npm font files named by the page: rebuild when either the list or a file changes.
if(EXISTS ${VORTA_FRONTEND}/fontes-npm.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORTA_FRONTEND}/fontes-npm.txt)
  file(STRINGS ${VORTA_FRONTEND}/fontes-npm.txt VORTA_LINHAS_FONTES)
  foreach(linha ${VORTA_LINHAS_FONTES})
    string(REGEX MATCH "^[ \t]*[^# \t][^ \t]*[ \t]+([^ \t]+)" _ "${linha}")
    if(CMAKE_MATCH_1 AND EXISTS ${VORTA_NODE_MODULES}/${CMAKE_MATCH_1})
      list(APPEND VORTA_DEPENDENCIAS_ATIVOS ${VORTA_NODE_MODULES}/${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()

add_custom_command(
  OUTPUT ${VORTA_GERADO}/ativos.cpp
  COMMAND vorta-embutir ativos ${VORTA_FRONTEND} ${VORTA_NODE_MODULES} ${VORTA_GERADO}/ativos.cpp
  DEPENDS vorta-embutir ${VORTA_DEPENDENCIAS_ATIVOS}
  COMMENT "Embedding the page assets"
  VERBATIM)
add_custom_command(
  OUTPUT ${VORTA_GERADO}/contexto.cpp
  COMMAND vorta-embutir contexto ${VORTA_CONF} ${VORTA_GERADO}/contexto.cpp
  DEPENDS vorta-embutir ${VORTA_CONF}
  COMMENT "Generating the shell context from vorta.conf.json"
  VERBATIM)
target_sources(vorta PRIVATE ${VORTA_GERADO}/ativos.cpp ${VORTA_GERADO}/contexto.cpp)

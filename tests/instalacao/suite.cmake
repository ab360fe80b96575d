# Installation and update for real. One release build per run
# (build/release-testes, sibling of build/release so a compiler cache shares
# their objects) is made by the setup test with a throwaway key and a free
# port; the package and update tests use what it produced, and the cleanup
# test deletes the keys.
set(_instalacao ${CMAKE_BINARY_DIR}/instalacao)
set(_instalacao_saida ${CMAKE_BINARY_DIR}/saida/instalacao)

add_test(NAME instalacao.preparar
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/preparar.sh ${PROJECT_SOURCE_DIR} ${_instalacao} ${VELUNDA_VERSAO})
set_tests_properties(instalacao.preparar PROPERTIES
  FIXTURES_SETUP release_testes LABELS instalacao TIMEOUT 2400
  PROCESSORS 2 RESOURCE_LOCK velunda-compilacao)  # a release build, like fuzz_construir
add_test(NAME instalacao.limpar COMMAND ${CMAKE_COMMAND} -E rm -rf ${_instalacao}/chaves)
set_tests_properties(instalacao.limpar PROPERTIES FIXTURES_CLEANUP release_testes LABELS instalacao)

add_test(NAME instalacao.pacote_deb COMMAND ${CMAKE_CURRENT_LIST_DIR}/pacote_deb.sh ${_instalacao})
add_test(NAME instalacao.atualizacao
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/atualizacao.sh ${_instalacao} $<TARGET_FILE:velunda-servico>)
set_tests_properties(instalacao.pacote_deb instalacao.atualizacao PROPERTIES
  FIXTURES_REQUIRED release_testes LABELS instalacao TIMEOUT 900 SKIP_RETURN_CODE 77
  ENVIRONMENT "VELUNDA_SAIDA=${_instalacao_saida}")

if(TARGET velunda AND TARGET velunda-servico)
  add_test(NAME instalacao.primeira_execucao
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/primeira_execucao.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(instalacao.primeira_execucao PROPERTIES LABELS instalacao TIMEOUT 600)
endif()

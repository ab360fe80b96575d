# Self-update end to end: a small program installed in a temporary folder
# updates itself from a local HTTPS server and relaunches on the new version.
foreach(v 0.1.0 0.2.0)
  string(REPLACE "." "_" sufixo ${v})
  add_executable(programa_atualizavel_${sufixo} ${CMAKE_CURRENT_LIST_DIR}/programa.cpp)
  target_compile_definitions(programa_atualizavel_${sufixo} PRIVATE VERSAO_PROGRAMA="${v}")
  target_link_libraries(programa_atualizavel_${sufixo} PRIVATE velunda_host)
endforeach()

add_executable(reinicio_atualizacao_teste ${CMAKE_CURRENT_LIST_DIR}/reinicio_test.cpp)
target_include_directories(reinicio_atualizacao_teste PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../cpp)
target_link_libraries(reinicio_atualizacao_teste PRIVATE velunda_host GTest::gtest_main
  PkgConfig::HTTPLIB PkgConfig::OPENSSL)
target_compile_definitions(reinicio_atualizacao_teste PRIVATE
  PROGRAMA_ANTIGO="$<TARGET_FILE:programa_atualizavel_0_1_0>"
  PROGRAMA_NOVO="$<TARGET_FILE:programa_atualizavel_0_2_0>")
add_dependencies(reinicio_atualizacao_teste programa_atualizavel_0_1_0 programa_atualizavel_0_2_0)
add_test(NAME atualizacao_reinicio COMMAND reinicio_atualizacao_teste)
set_tests_properties(atualizacao_reinicio PROPERTIES LABELS host TIMEOUT 300)

# The credential store against the real Secret Service (gnome-keyring inside a
# private D-Bus session), and with no Secret Service at all.
add_executable(cofre_sistema_test ${CMAKE_CURRENT_LIST_DIR}/cofre_sistema.cpp)
target_link_libraries(cofre_sistema_test PRIVATE velunda_host GTest::gtest_main)
add_test(NAME cofre.secret_service
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/rodar.sh $<TARGET_FILE:cofre_sistema_test> --gtest_filter=CofreSistema.*)
add_test(NAME cofre.sem_servico
  COMMAND env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velunda-bus
    $<TARGET_FILE:cofre_sistema_test> --gtest_filter=SemServico.*)
set_tests_properties(cofre.secret_service cofre.sem_servico PROPERTIES LABELS cofre TIMEOUT 120)

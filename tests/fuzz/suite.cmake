# Short fuzz runs in CI: the `fuzz` preset (clang) is built once as a fixture,
# then every target runs a few seconds from its committed seeds.
if(NOT VELUNDA_FUZZ)
  file(GLOB _alvos_fuzz CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/alvos/*.cpp)
  add_test(NAME fuzz_construir COMMAND ${CMAKE_CURRENT_LIST_DIR}/rodar.sh construir)
  # A build of its own (one compiler per core): it takes two of ctest's slots
  # and never runs beside the other builds inside tests.
  set_tests_properties(fuzz_construir PROPERTIES FIXTURES_SETUP fuzz_construido LABELS fuzz TIMEOUT 1800
    PROCESSORS 2 RESOURCE_LOCK velunda-compilacao)
  foreach(f ${_alvos_fuzz})
    get_filename_component(alvo ${f} NAME_WE)
    add_test(NAME fuzz_${alvo} COMMAND ${CMAKE_CURRENT_LIST_DIR}/rodar.sh curto ${alvo} 5)
    set_tests_properties(fuzz_${alvo} PROPERTIES FIXTURES_REQUIRED fuzz_construido LABELS fuzz TIMEOUT 120)
  endforeach()
endif()

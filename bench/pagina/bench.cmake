# Page core benchmark in Chromium: cached navigation and an equal-data refresh
# against a bare innerHTML assignment (run: cmake --build <dir> --target bench_pagina).
find_program(VELUNDA_NODE_BENCH node)
# The home (console face with its charts) and the month dashboard: navigation
# from memory against a bare innerHTML (run: --target bench_pagina_inicio).
if(VELUNDA_NODE_BENCH)
  add_custom_target(bench_pagina_inicio
    COMMAND ${VELUNDA_NODE_BENCH} ${CMAKE_CURRENT_LIST_DIR}/inicio.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
endif()
if(VELUNDA_NODE_BENCH)
  add_custom_target(bench_pagina
    COMMAND ${VELUNDA_NODE_BENCH} ${CMAKE_CURRENT_LIST_DIR}/pagina.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
endif()
# The queue console with 200 requests: first draw, navigation from memory, a
# filter keystroke, tab and layout switches (run: --target bench_pagina_fila).
if(VELUNDA_NODE_BENCH)
  add_custom_target(bench_pagina_fila
    COMMAND ${VELUNDA_NODE_BENCH} ${CMAKE_CURRENT_LIST_DIR}/fila.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
endif()

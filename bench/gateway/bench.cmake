# Gateway round trips: api_request through the command layer against plain
# libcurl with one reused handle, same local HTTPS server, same run.
pkg_check_modules(BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(bench_gateway ${CMAKE_CURRENT_LIST_DIR}/gateway.cpp)
target_include_directories(bench_gateway PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp)
target_link_libraries(bench_gateway PRIVATE velunda_host PkgConfig::BENCH_HTTPLIB PkgConfig::OPENSSL)

# The program end to end: the application object with real headless Chromium and a local server.
add_library(quorvix_tracing_server STATIC tracing_server.cpp tracing_server.h)
target_include_directories(quorvix_tracing_server PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quorvix_tracing_server PUBLIC PkgConfig::CPP_HTTPLIB Threads::Threads)
target_compile_options(quorvix_tracing_server PRIVATE ${QUORVIX_WARNINGS})

add_executable(tracing_e2e_tests tracing_e2e_test.cpp log_files_e2e_test.cpp
    browser_gone_e2e_test.cpp forged_lines_e2e_test.cpp click_break_e2e_test.cpp
    status_trace_e2e_test.cpp open_log_e2e_test.cpp throttle_e2e_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/gui/app_fixture.cpp
    ${CMAKE_SOURCE_DIR}/tests/app_test_main.cpp)
target_link_libraries(tracing_e2e_tests PRIVATE quorvix_tracing_server quorvix_e2e_server
    quorvix_gui quorvix_fakes
    GTest::gtest Threads::Threads)
target_include_directories(tracing_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(tracing_e2e_tests PRIVATE ${QUORVIX_WARNINGS})
gtest_discover_tests(tracing_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS e2e PROCESSORS 3 TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

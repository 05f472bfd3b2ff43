# Long values end to end: the program with real headless Chromium and a server of its own pages
# (a megabyte title and frame name, a 50 MB POST body).
add_executable(long_values_e2e_tests long_values_e2e_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/gui/app_fixture.cpp ${CMAKE_SOURCE_DIR}/tests/app_test_main.cpp)
target_link_libraries(long_values_e2e_tests PRIVATE quorvix_gui quorvix_fakes quorvix_e2e_server
    PkgConfig::CPP_HTTPLIB GTest::gtest Threads::Threads)
target_include_directories(long_values_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(long_values_e2e_tests PRIVATE ${QUORVIX_WARNINGS})
gtest_discover_tests(long_values_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS e2e PROCESSORS 3 TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

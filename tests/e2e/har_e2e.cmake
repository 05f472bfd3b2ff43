# A window's archive end to end: real headless Chromium, the local server, the validator.
find_package(nlohmann_json REQUIRED)
add_library(quorvix_har_e2e_support STATIC har_server.cpp har_server.h har_support.cpp har_support.h
    body_server.cpp body_server.h websocket_echo.cpp websocket_echo.h)
target_include_directories(quorvix_har_e2e_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quorvix_har_e2e_support PUBLIC quorvix_core PkgConfig::CPP_HTTPLIB Threads::Threads)
target_compile_options(quorvix_har_e2e_support PRIVATE ${QUORVIX_WARNINGS})
target_compile_definitions(quorvix_har_e2e_support PRIVATE QUORVIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

add_executable(har_e2e_tests har_e2e_test.cpp har_sent_e2e_test.cpp response_bodies_e2e_test.cpp)
target_link_libraries(har_e2e_tests PRIVATE quorvix_e2e_support quorvix_har_e2e_support
    nlohmann_json::nlohmann_json)
target_compile_options(har_e2e_tests PRIVATE ${QUORVIX_WARNINGS})
gtest_discover_tests(har_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS e2e PROCESSORS 3 TIMEOUT 120
    ENVIRONMENT "QUORVIX_BROWSER_ARGS=--headless")

# The run's archive of the executable's --batch mode.
quorvix_add_test(har_batch_e2e_tests SOURCES har_batch_e2e_test.cpp
    LIBS quorvix_har_e2e_support quorvix_e2e_program nlohmann_json::nlohmann_json LABELS e2e)
add_dependencies(har_batch_e2e_tests quorvix)
target_compile_definitions(har_batch_e2e_tests PRIVATE QUORVIX_EXECUTABLE="$<TARGET_FILE:quorvix>")

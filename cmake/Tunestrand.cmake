# Helpers shared by the folders' CMakeLists.

# ts_test(NAME SOURCES... LIBS... [LABELS...]): one GoogleTest binary, each test registered with
# CTest. Tests run with their working folder inside the build tree, where user extended
# attributes work; the label "threads" marks the suites that also run under ThreadSanitizer.
function(ts_test name)
    if(NOT TUNESTRAND_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    set(fixtures "${CMAKE_BINARY_DIR}/test-fixtures")
    file(MAKE_DIRECTORY "${fixtures}")
    target_compile_definitions(${name} PRIVATE TS_FIXTURE_ROOT="${fixtures}")
    # Leaks inside the system's GLib, fontconfig and Qt are theirs, not ours: the suppressions
    # go with every test, so that ctest run by hand reports what scripts/test reports.
    set(properties TIMEOUT 120
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
    # Likewise what ThreadSanitizer reports from inside Qt's uninstrumented libraries (see
    # scripts/tsan.supp); a property of its own, since one value cannot hold two variables here.
    if(TUNESTRAND_SANITIZE STREQUAL "thread")
        list(APPEND properties ENVIRONMENT_MODIFICATION
            "TSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
    endif()
    if(T_LABELS)
        list(APPEND properties LABELS "${T_LABELS}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY "${fixtures}"
        PROPERTIES ${properties})
endfunction()

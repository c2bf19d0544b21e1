# vindaro_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [WINDOW_MANAGER]
#                  [SESSION_BUS] [MONITORS WxH,WxH,...] [COST seconds])
# COST is about how long the program runs on a quiet machine: ctest -j starts
# the longest first even on a clean build tree, where it has no timings of
# its own yet (with them, it goes by those).
# SESSION_BUS runs the test on a private D-Bus session bus of its own.
# Every test binary gets GoogleTest, Qt Test and the shared media fixture, and
# learns where the cached test media and the built player live. With
# WINDOW_MANAGER it runs under a real window manager on its X server; with
# MONITORS that X server's desktop is made of those monitors side by side.
find_package(GTest REQUIRED)
function(vindaro_add_test)
  cmake_parse_arguments(T "WINDOW_MANAGER;SESSION_BUS" "NAME;TIMEOUT;MONITORS;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vindaro_testsupport
    GTest::gtest Qt6::Test)
  target_compile_definitions(${T_NAME} PRIVATE
    VINDARO_TEST_MEDIA_DIR="${CMAKE_BINARY_DIR}/testmedia")
  if(TARGET vindaro)
    target_compile_definitions(${T_NAME} PRIVATE VINDARO_BINARY="$<TARGET_FILE:vindaro>")
    add_dependencies(${T_NAME} vindaro)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(wm "")
  if(T_WINDOW_MANAGER)
    set(wm ${PROJECT_SOURCE_DIR}/tests/support/with-wm.sh)
  endif()
  set(monitors "")
  if(T_MONITORS)
    set(monitors --monitors ${T_MONITORS})
  endif()
  set(bus "")
  if(T_SESSION_BUS)
    set(bus dbus-run-session --)
  endif()
  add_test(NAME ${T_NAME}
    COMMAND ${bus} ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb.sh ${monitors} ${wm} $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(T_COST)
    set_tests_properties(${T_NAME} PROPERTIES COST ${T_COST})
  endif()
endfunction()

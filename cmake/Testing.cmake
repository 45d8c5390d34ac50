# GoogleTest and GoogleMock built from source with -m32 (the packaged
# libraries are 64-bit).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# vantrel_add_gtest(name SOURCES... LIBS...): one test binary whose cases
# each become a CTest test.
function(vantrel_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# Java-driven tests run in a real 32-bit JVM; the sanitizer build leaves them
# out (the JVM is not built with the sanitizer runtime).
set(JAVA_TEST_CLASSES_DIR ${CMAKE_BINARY_DIR}/java/test-classes)

# vantrel_java_tests(NAME target SOURCES_DIR dir): compiles the test classes in
# dir (against the stand-in classes) into their own folder.
function(vantrel_java_tests)
  cmake_parse_arguments(J "" "NAME;SOURCES_DIR" "" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${J_SOURCES_DIR}/*.java)
  set(out ${JAVA_TEST_CLASSES_DIR}/${J_NAME})
  add_custom_command(
    OUTPUT ${out}.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${JAVAC} -encoding UTF-8 -Xlint:-options -cp ${JAVA_CLASSES_DIR} -d ${out} ${srcs}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}.stamp
    DEPENDS ${srcs} ${CMAKE_BINARY_DIR}/java/classes.stamp
    COMMENT "javac test classes ${J_NAME}")
  add_custom_target(${J_NAME} ALL DEPENDS ${out}.stamp)
  add_dependencies(${J_NAME} java_classes)
  set(${J_NAME}_CLASSPATH ${out}:${JAVA_CLASSES_DIR} PARENT_SCOPE)
endfunction()

# vantrel_java_test(NAME test CLASSPATH cp CLASS cls [ARGS ...] [ENV ...]):
# one CTest test that runs a Java main in the 32-bit JVM with the build's
# libraries on java.library.path; a non-zero exit fails it.
function(vantrel_java_test)
  cmake_parse_arguments(J "" "NAME;CLASSPATH;CLASS" "ARGS;ENV" ${ARGN})
  if(VANTREL_SANITIZE)
    return()
  endif()
  add_test(NAME ${J_NAME}
    COMMAND ${JAVA} -Xcheck:jni -cp ${J_CLASSPATH}
            -Djava.library.path=${CMAKE_LIBRARY_OUTPUT_DIRECTORY} ${J_CLASS} ${J_ARGS})
  set_tests_properties(${J_NAME} PROPERTIES TIMEOUT 300
    ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_LIBRARY_OUTPUT_DIRECTORY};LC_ALL=C.UTF-8;${J_ENV}")
endfunction()

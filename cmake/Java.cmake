# Compiles the Java stand-in classes with the 32-bit JDK, generates the JNI
# headers from them and packages the jars the launcher expects beside it.
set(JAVAC ${VANTREL_JDK}/bin/javac)
set(JAR ${VANTREL_JDK}/bin/jar)
set(JAVA ${VANTREL_JDK}/bin/java)
if(NOT EXISTS ${JAVAC})
  message(FATAL_ERROR "32-bit JDK not found at ${VANTREL_JDK}; run scripts/setup.sh")
endif()

set(JAVA_CLASSES_DIR ${CMAKE_BINARY_DIR}/java/classes)
set(JNI_HEADERS_DIR ${CMAKE_BINARY_DIR}/java/jni)
set(THEMES_JAR ${CMAKE_BINARY_DIR}/java/themes.jar)
set(M3G_JAR ${CMAKE_BINARY_DIR}/java/m3g.jar)

file(GLOB_RECURSE JAVA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/*.java)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/java/classes.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${JAVA_CLASSES_DIR} ${JNI_HEADERS_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${JAVA_CLASSES_DIR} ${JNI_HEADERS_DIR}
  COMMAND ${JAVAC} -encoding UTF-8 -Xlint:-options -d ${JAVA_CLASSES_DIR} -h ${JNI_HEADERS_DIR} ${JAVA_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/java/classes.stamp
  DEPENDS ${JAVA_SOURCES}
  COMMENT "javac java/ (JNI headers into ${JNI_HEADERS_DIR})")

add_custom_command(
  OUTPUT ${THEMES_JAR} ${M3G_JAR}
  COMMAND ${JAR} cf ${THEMES_JAR} -C ${JAVA_CLASSES_DIR} .
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/java/m3g-empty
  COMMAND ${JAR} cfM ${M3G_JAR} -C ${CMAKE_BINARY_DIR}/java/m3g-empty .
  DEPENDS ${CMAKE_BINARY_DIR}/java/classes.stamp
  COMMENT "themes.jar and m3g.jar")

add_custom_target(java_classes ALL DEPENDS ${CMAKE_BINARY_DIR}/java/classes.stamp ${THEMES_JAR} ${M3G_JAR})

# Native code that includes the generated headers depends on this target.
add_library(jni_headers INTERFACE)
target_include_directories(jni_headers INTERFACE
  ${JNI_HEADERS_DIR} ${VANTREL_JDK}/include ${VANTREL_JDK}/include/linux)
add_dependencies(jni_headers java_classes)

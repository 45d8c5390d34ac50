# The launcher program. Its logic is a static library of its own so that the
# unit tests link the same code; the Java runtime's library is loaded at run
# time, so nothing here links against it (jni_headers gives only jni.h).
set(LAUNCHER_LOGIC_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/file_types.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/java_util.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/jre_list.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/jvm.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/launcher.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform_names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/qt_java.cpp)
add_library(launcher_logic STATIC ${LAUNCHER_LOGIC_SOURCES})
target_link_libraries(launcher_logic PUBLIC launcher_util jni_headers)

add_executable(launcher ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(launcher PRIVATE launcher_logic)

# Runs after cpack has made the Windows packages (CPACK_POST_BUILD_SCRIPTS):
# the .debug files the install step kept (cmake/WindowsStrip.cmake) become
# <package>-debug.zip beside the packages. Its folder has the package's
# name, so it unpacks into the program's folder and the debug links find
# their files. Not part of the user's download.

set(tp_archive ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-debug.zip)
file(REMOVE ${tp_archive})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${tp_archive} --format=zip ${CPACK_PACKAGE_FILE_NAME}
  WORKING_DIRECTORY ${CPACK_TP_DEBUG_DIR} RESULT_VARIABLE tp_status)
if(NOT tp_status EQUAL 0)
  message(FATAL_ERROR "The debug archive ${tp_archive} was not made")
endif()
message(STATUS "Debug archive: ${tp_archive}")

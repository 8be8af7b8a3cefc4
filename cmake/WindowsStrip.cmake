# Install-time script (cmake/WindowsPackaging.cmake runs it last): every .exe
# and .dll under the install folder loses its symbol table and debugging
# sections. What it loses goes first to <file>.debug under the debug folder,
# at the same place relative to it, and the stripped file gets a debug link
# naming that file (a debugger finds it beside the binary), so the debug
# archive unpacked beside the program restores the symbols.
#   TP_ROOT               the install folder
#   TP_DEBUG_DIR          where the .debug files go (emptied first)
#   TP_EXTRA_DEBUG_FILES  .debug files made at build time (the skin module's)
#   TP_OBJCOPY

file(REMOVE_RECURSE ${TP_DEBUG_DIR})
file(MAKE_DIRECTORY ${TP_DEBUG_DIR})
file(COPY ${TP_EXTRA_DEBUG_FILES} DESTINATION ${TP_DEBUG_DIR})
file(GLOB_RECURSE tp_binaries RELATIVE ${TP_ROOT} ${TP_ROOT}/*.exe ${TP_ROOT}/*.dll)
foreach(binary ${tp_binaries})
  set(debug ${TP_DEBUG_DIR}/${binary}.debug)
  get_filename_component(debug_dir ${debug} DIRECTORY)
  file(MAKE_DIRECTORY ${debug_dir})
  execute_process(COMMAND ${TP_OBJCOPY} --only-keep-debug ${TP_ROOT}/${binary} ${debug}
    RESULT_VARIABLE keep_status)
  execute_process(COMMAND ${TP_OBJCOPY} --strip-all --add-gnu-debuglink=${debug} ${TP_ROOT}/${binary}
    RESULT_VARIABLE strip_status)
  if(NOT keep_status EQUAL 0 OR NOT strip_status EQUAL 0)
    message(FATAL_ERROR "Stripping ${binary} failed")
  endif()
endforeach()
list(LENGTH tp_binaries tp_count)
message(STATUS "Stripped ${tp_count} binaries; their symbols are in ${TP_DEBUG_DIR}")

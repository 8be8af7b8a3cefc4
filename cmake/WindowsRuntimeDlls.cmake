# Install-time script (cmake/WindowsPackaging.cmake runs it): copies every
# DLL that the given binaries import, directly or through other DLLs, from
# the given folders next to the program. The import tables are read with
# objdump. CMake matches DLL names in lower case, while the folders of the
# build machine are case-sensitive (Qt6Core.dll), so a name CMake leaves
# unresolved is looked up again in any case, and its own imports followed in
# the next round. What is found in none of the folders is a Windows system
# DLL and stays out.
#   TP_BINARIES  the program, its modules and plugins
#   TP_DLL_DIRS  where DLLs are taken from
#   TP_DEST      the folder they go to
#   TP_OBJDUMP

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${TP_OBJDUMP})

set(available)
foreach(dir ${TP_DLL_DIRS})
  file(GLOB dlls ${dir}/*.dll)
  list(APPEND available ${dlls})
endforeach()

set(found)
set(system)
set(scan ${TP_BINARIES})
while(scan)
  file(GET_RUNTIME_DEPENDENCIES
    MODULES ${scan}
    DIRECTORIES ${TP_DLL_DIRS}
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    RESOLVED_DEPENDENCIES_VAR resolved
    UNRESOLVED_DEPENDENCIES_VAR unresolved)
  set(scan)
  foreach(name ${unresolved})
    set(match)
    foreach(dll ${available})
      get_filename_component(base ${dll} NAME)
      string(TOLOWER "${base}" base)
      if(base STREQUAL name)
        set(match ${dll})
        break()
      endif()
    endforeach()
    if(match)
      list(APPEND resolved ${match})
    else()
      list(APPEND system ${name})
    endif()
  endforeach()
  foreach(dll ${resolved})
    list(FIND found ${dll} known)
    if(known EQUAL -1)
      list(APPEND found ${dll})
      list(APPEND scan ${dll})
    endif()
  endforeach()
endwhile()

if(NOT found)
  message(FATAL_ERROR "No DLL of the program was found in ${TP_DLL_DIRS}")
endif()
list(REMOVE_DUPLICATES system)
file(INSTALL ${found} DESTINATION ${TP_DEST})
message(STATUS "System DLLs left to Windows: ${system}")

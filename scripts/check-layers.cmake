# The include check of the build: every source file of a library folder may
# include, by a quoted "folder/file" path, only its own folder and the folders
# of the libraries below it. MAP is the file the build writes from the
# library list, one line per folder: "folder=allowed,allowed,...".
#
#   cmake -DSRC=<src folder> -DMAP=<layers.txt> -P check-layers.cmake
#
# Fails, naming every upward include, when one is found.
file(STRINGS ${MAP} lines)
set(folders)
foreach(line IN LISTS lines)
  string(FIND "${line}" "=" eq)
  if(eq LESS 1)
    continue()
  endif()
  string(SUBSTRING "${line}" 0 ${eq} folder)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${line}" ${from} -1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  set(ALLOWED_${folder} ${allowed})
  list(APPEND folders ${folder})
endforeach()

set(faults)
foreach(folder IN LISTS folders)
  file(GLOB sources ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"/]+\"")
    foreach(inc IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)/[^\"/]+\".*$" "\\1" target "${inc}")
      list(FIND ALLOWED_${folder} "${target}" at)
      if(at LESS 0 AND DEFINED ALLOWED_${target})
        file(RELATIVE_PATH rel ${SRC} ${source})
        list(JOIN ALLOWED_${folder} " " may)
        list(APPEND faults "src/${rel} includes \"${target}/...\", a folder above ${folder} (it may include: ${may})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Upward includes:\n  ${text}")
endif()

# Reads every quoted include under ROOT/src and fails when one reaches up the layers.
#
# The layers, top to bottom; a file may include its own layer and the ones below it:
#   app           src/*.cpp, src/views/app   (the one composition root)
#   views         src/views/*
#   blocs         src/blocs
#   repositories  src/repositories
#   models        src/models
#   base          src/shared, src/arka, src/l10n, src/media
# and, below the views, nothing includes shared/widgets: the data layers reach the screen through
# the ports the views install.
#
# usage: cmake -DROOT=<tree> -P check_layers.cmake

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check_layers.cmake")
endif()

set(layer_rank_app 5)
set(layer_rank_views 4)
set(layer_rank_blocs 3)
set(layer_rank_repositories 2)
set(layer_rank_models 1)
set(layer_rank_base 0)

# The layer of a path relative to src/ ("views/app/my_app.cpp", "main.cpp"); "" when it is none of ours.
function(layer_of path out)
  if(NOT path MATCHES "/")
    set(${out} app PARENT_SCOPE)
  elseif(path MATCHES "^views/app/")
    set(${out} app PARENT_SCOPE)
  elseif(path MATCHES "^(views|blocs|repositories|models)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(path MATCHES "^(shared|arka|l10n|media)/")
    set(${out} base PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}/src" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
list(SORT sources)
set(faults 0)
foreach(source IN LISTS sources)
  layer_of("${source}" from)
  if(from STREQUAL "")
    continue()
  endif()
  file(STRINGS "${ROOT}/src/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()  # a header beside the file
    endif()
    layer_of("${included}" to)
    if(to STREQUAL "")
      continue()  # not one of ours
    endif()
    if(layer_rank_${to} GREATER layer_rank_${from})
      message(NOTICE "src/${source} includes ${included}: ${from} may not reach up to ${to}")
      math(EXPR faults "${faults} + 1")
    elseif(included MATCHES "^shared/widgets/" AND layer_rank_${from} GREATER 0 AND layer_rank_${from} LESS 4)
      message(NOTICE "src/${source} includes ${included}: ${from} may not build widgets")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} includes against the layers")
endif()
message(STATUS "${count} files keep to the layers")

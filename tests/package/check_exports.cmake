# The export table of vesko.dll, read with objdump:
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<vesko.dll> -DBITS=<4|8> -P check_exports.cmake
#
# Both DLLs export the eight decorated names with ordinals 1 to 8. The 64-bit
# one exports the eight plain names as well, with ordinals 9 to 16, each at
# the same address as its decorated twin; the 32-bit one exports nothing else.
cmake_minimum_required(VERSION 3.25)

set(decorated _Close2@0 _Close@0 _GetSharedMem2@8 _GetSharedMem@8
              _Open2@4 _Open@4 _SetSharedMem2@4 _SetSharedMem@4)
set(plain Close2 Close GetSharedMem2 GetSharedMem Open2 Open SetSharedMem2 SetSharedMem)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} RESULT_VARIABLE status OUTPUT_VARIABLE dump)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

string(REGEX MATCH "\nOrdinal Base[ \t]+([0-9]+)" ignored "${dump}")
if(NOT CMAKE_MATCH_1 EQUAL 1)
  message(FATAL_ERROR "the ordinal base is ${CMAKE_MATCH_1}, not 1")
endif()

# "[   5] +base[   6] 1390 Export RVA": the address of each ordinal.
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] +[0-9a-f]+ Export RVA" rows "${dump}")
foreach(row IN LISTS rows)
  string(REGEX MATCH "\\+base\\[ *([0-9]+)\\] +([0-9a-f]+)" ignored "${row}")
  set(address_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

# "[   5] _Open@4" under the name table: the ordinal less the base, and the
# names in the table's own order, which is the loader's sorted order.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(names)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" ignored "${entry}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + 1")
  list(APPEND names ${CMAKE_MATCH_2})
  set(ordinal_${CMAKE_MATCH_2} ${ordinal})
endforeach()

if(BITS EQUAL 8)
  set(expected ${plain} ${decorated})
else()
  set(expected ${decorated})
endif()
set(sorted ${expected})
list(SORT sorted)
if(NOT names STREQUAL sorted)
  message(FATAL_ERROR "exported names: ${names}\nexpected, in this order: ${sorted}")
endif()

set(ordinal 0)
foreach(name IN LISTS decorated)
  math(EXPR ordinal "${ordinal} + 1")
  if(NOT ordinal_${name} EQUAL ordinal)
    message(FATAL_ERROR "${name} has the ordinal ${ordinal_${name}}, not ${ordinal}")
  endif()
endforeach()
if(BITS EQUAL 8)
  foreach(index RANGE 7)
    list(GET decorated ${index} twin)
    list(GET plain ${index} name)
    math(EXPR wanted "${index} + 9")
    if(NOT ordinal_${name} EQUAL wanted)
      message(FATAL_ERROR "${name} has the ordinal ${ordinal_${name}}, not ${wanted}")
    endif()
    set(a ${address_${ordinal_${name}}})
    set(b ${address_${ordinal_${twin}}})
    if(NOT a OR NOT a STREQUAL b)
      message(FATAL_ERROR "${name} is at ${a}, ${twin} at ${b}: not the same function")
    endif()
  endforeach()
endif()
message(STATUS "${DLL}: ${names}")

# Checks of the built binaries, read with the platform's binutils:
#
#   cmake -DCHECK=dll-exports -DTOOL=<objdump> -DFILES=<vesko.dll> -DBITS=<4|8> -P check_binaries.cmake
#   cmake -DCHECK=dll-imports -DTOOL=<objdump> -DFILES=<a.exe;b.dll;...>
#         [-DIMPORTS=<a.dll;b.dll;...>] -P ...
#   cmake -DCHECK=so-exports -DTOOL=<nm> -DFILES=<libvesko.so> -DFORK_FILE=<libvesko-fork.so> -P ...
#
# dll-exports: the export directory names the module "vesko.dll", has the
# ordinal base 1 and holds the eight decorated names with ordinals 1 to 8;
# the 64-bit DLL (BITS 8) also holds the eight plain names with ordinals 9 to
# 16, each at the address of its decorated twin, and nothing else. The name
# table is in ascending byte order, the loader's binary search order.
# dll-imports: every file imports from KERNEL32.dll and msvcrt.dll and
# nothing else, or from the DLLs IMPORTS names, in case-blind order. so-exports: the shared object defines exactly the eight
# plain C names in its dynamic symbol table, and takes the two fork hooks
# from libvesko-fork.so, which defines them and nothing else.
set(decorated _Close2@0 _Close@0 _GetSharedMem2@8 _GetSharedMem@8
              _Open2@4 _Open@4 _SetSharedMem2@4 _SetSharedMem@4)
set(plain Close Close2 GetSharedMem GetSharedMem2 Open Open2 SetSharedMem SetSharedMem2)

function(run_tool out)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} failed (${status}): ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_equal what found expected)
  if(NOT "${found}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}:\n  found    ${found}\n  expected ${expected}")
  endif()
endfunction()

if(CHECK STREQUAL "dll-exports")
  run_tool(dump -p ${FILES})
  string(REGEX MATCH "The Export Tables[^\n]*\n.*" exports "${dump}")
  if(exports STREQUAL "")
    message(FATAL_ERROR "${FILES}: no export table")
  endif()
  string(REGEX MATCH "\nName[ \t]+[0-9a-fA-F]+ ([^\n]*)" ignored "${exports}")
  expect_equal("module name" "${CMAKE_MATCH_1}" "vesko.dll")
  string(REGEX MATCH "\nOrdinal Base[ \t]+([0-9]+)" ignored "${exports}")
  set(base ${CMAKE_MATCH_1})
  expect_equal("ordinal base" "${base}" "1")

  # The expected exports, as ordinal:name, and which ordinal is whose twin.
  set(expected "")
  set(ordinal 1)
  foreach(name IN LISTS decorated)
    list(APPEND expected "${ordinal}:${name}")
    math(EXPR ordinal "${ordinal} + 1")
  endforeach()
  if(BITS EQUAL 8)
    # The plain names in the decorated names' order: Close2, Close, ...
    foreach(name IN LISTS decorated)
      string(REGEX REPLACE "^_(.*)@[0-9]+$" "\\1" name ${name})
      list(APPEND expected "${ordinal}:${name}")
      math(EXPR ordinal "${ordinal} + 1")
    endforeach()
  elseif(NOT BITS EQUAL 4)
    message(FATAL_ERROR "BITS must be 4 or 8, not '${BITS}'")
  endif()
  math(EXPR count "${ordinal} - 1")
  string(REGEX MATCH "Export Address Table[ \t]+([0-9a-fA-F]+)" ignored "${exports}")
  math(EXPR functions "0x${CMAKE_MATCH_1}")
  expect_equal("functions in the export address table" "${functions}" "${count}")

  # "[   5] +base[   6] 1390 Export RVA": the address of each ordinal.
  string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] +[0-9a-f]+ Export RVA" rows "${exports}")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "\\+base\\[ *([0-9]+)\\] +([0-9a-f]+)" ignored "${row}")
    set(address_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()

  # objdump lists the name table with 0-based indexes: the ordinal is the
  # index plus the ordinal base. The table must be in ascending byte order.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${exports}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
  set(found "")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" ignored "${row}")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND found "${ordinal}:${CMAKE_MATCH_2}")
    list(APPEND names "${CMAKE_MATCH_2}")
    set(ordinal_of_${CMAKE_MATCH_2} ${ordinal})
  endforeach()
  set(sorted_names ${names})
  list(SORT sorted_names)
  expect_equal("name table order" "${names}" "${sorted_names}")
  set(sorted_found ${found})
  set(sorted_expected ${expected})
  list(SORT sorted_found)
  list(SORT sorted_expected)
  expect_equal("exports (ordinal:name)" "${sorted_found}" "${sorted_expected}")

  if(BITS EQUAL 8)
    foreach(twin IN LISTS decorated)
      string(REGEX REPLACE "^_(.*)@[0-9]+$" "\\1" name ${twin})
      set(a "${address_${ordinal_of_${name}}}")
      set(b "${address_${ordinal_of_${twin}}}")
      if(a STREQUAL "" OR NOT a STREQUAL b)
        message(FATAL_ERROR "${name} is at '${a}', ${twin} at '${b}': not the same function")
      endif()
    endforeach()
  endif()
  message(STATUS "vesko.dll exports ${found}")

elseif(CHECK STREQUAL "dll-imports")
  if(NOT DEFINED IMPORTS)
    set(IMPORTS KERNEL32.dll msvcrt.dll)
  endif()
  foreach(file IN LISTS FILES)
    run_tool(dump -p ${file})
    string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
    list(TRANSFORM names REPLACE "DLL Name: " "")
    list(SORT names CASE INSENSITIVE)
    get_filename_component(base_name ${file} NAME)
    expect_equal("${base_name} imports" "${names}" "${IMPORTS}")
    message(STATUS "${base_name} imports ${names}")
  endforeach()

elseif(CHECK STREQUAL "so-exports")
  run_tool(symbols -D --defined-only ${FILES})
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "([^ \t]+)$" name "${line}")
    list(APPEND found "${name}")
  endforeach()
  list(SORT found)
  expect_equal("exported symbols" "${found}" "${plain}")
  message(STATUS "libvesko.so exports ${found}")
  # The fork hooks come from libvesko-fork.so, which exports them alone: a
  # copy of its own in libvesko.so would be unmapped with it.
  set(hooks vesko_fork_hooks_add vesko_fork_hooks_remove)
  run_tool(undefined -D --undefined-only ${FILES})
  foreach(hook IN LISTS hooks)
    if(NOT undefined MATCHES " ${hook}\n")
      message(FATAL_ERROR "libvesko.so does not take ${hook} from libvesko-fork.so")
    endif()
  endforeach()
  run_tool(symbols -D --defined-only ${FORK_FILE})
  string(REGEX MATCHALL "[^ \t\n]+\n" names "${symbols}")
  list(TRANSFORM names STRIP)
  list(SORT names)
  expect_equal("libvesko-fork.so's exported symbols" "${names}" "${hooks}")

else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()

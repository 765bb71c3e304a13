# Build check of the product libraries: no object of theirs may call the C++ runtime's
# global allocation operators (product objects get their memory from the pool, through
# the class operators of common/pool.h or the pool helpers), and only the graphics kit's
# heap may call the C heap. Run by CTest as
#   cmake -DNM=<nm> -DFILES=<archive or object>|... -P check_allocation_operators.cmake
# and fails with the offending references listed.
if(NOT NM OR NOT FILES)
  message(FATAL_ERROR "check_allocation_operators: NM and FILES are required")
endif()
string(REPLACE "|" ";" FILES "${FILES}")

# Mangled names of the global operators new, new[], delete and delete[] in all their forms
# (sized, nothrow, aligned); class operators are mangled inside their class's name.
set(GLOBAL_OPERATORS "^_Z(nw|na|dl|da)")
set(C_HEAP "^(malloc|calloc|realloc|free|aligned_alloc|posix_memalign|memalign|valloc|strdup|strndup|reallocarray)$")
# The kit's heap is the firmware's C heap (platform/gfx/src/heap.cpp).
set(C_HEAP_ALLOWED "libfw_gfx\\.a:heap\\.cpp\\.o$")

set(FOUND "")
foreach(FILE ${FILES})
  if(NOT EXISTS "${FILE}")
    message(FATAL_ERROR "check_allocation_operators: ${FILE} does not exist")
  endif()
  execute_process(COMMAND "${NM}" -A -u "${FILE}" OUTPUT_VARIABLE LISTING RESULT_VARIABLE RC
                  ERROR_QUIET)
  if(NOT RC EQUAL 0)
    message(FATAL_ERROR "check_allocation_operators: ${NM} failed on ${FILE}")
  endif()
  string(REPLACE "\n" ";" LINES "${LISTING}")
  foreach(LINE ${LINES})
    # "archive:member: U symbol" (or "object: U symbol").
    if(NOT LINE MATCHES "^(.*): +U ([^ ]+)$")
      continue()
    endif()
    set(WHERE "${CMAKE_MATCH_1}")
    set(SYMBOL "${CMAKE_MATCH_2}")
    get_filename_component(SHORT "${WHERE}" NAME)
    if(SYMBOL MATCHES "${GLOBAL_OPERATORS}")
      list(APPEND FOUND "${SHORT}: ${SYMBOL} (the runtime's operator new or delete)")
    elseif(SYMBOL MATCHES "${C_HEAP}" AND NOT WHERE MATCHES "${C_HEAP_ALLOWED}")
      list(APPEND FOUND "${SHORT}: ${SYMBOL} (the C heap)")
    endif()
  endforeach()
endforeach()

if(FOUND)
  list(JOIN FOUND "\n  " REPORT)
  message(FATAL_ERROR "product code allocates outside the pool:\n  ${REPORT}\n"
                      "Derive the class from CPoolAllocated (common/pool.h) or use the pool helpers.")
endif()
list(LENGTH FILES COUNT)
message(STATUS "${COUNT} product libraries allocate from the pool only")

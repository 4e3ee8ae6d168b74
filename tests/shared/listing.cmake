# The shared folder is read-only to the tests: none may leave a file in it (a battery
# save of a program run in place, say). MODE=before writes a listing of every entry
# with its size and time to LISTING; MODE=after lists again and fails, naming what
# changed, when the two differ.
#   cmake -DSHARED=<folder> -DLISTING=<file> -DMODE=before|after -P listing.cmake
if(NOT IS_DIRECTORY "${SHARED}")
  message("skipped: there is no shared folder at ${SHARED}")
  return()
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${SHARED}" "${SHARED}/*")
list(SORT entries)
set(listing "")
foreach(entry IN LISTS entries)
  file(TIMESTAMP "${SHARED}/${entry}" time "%Y-%m-%dT%H:%M:%S" UTC)
  set(size "folder")
  if(NOT IS_DIRECTORY "${SHARED}/${entry}")
    file(SIZE "${SHARED}/${entry}" size)
  endif()
  list(APPEND listing "${entry} | ${size} | ${time}")
endforeach()

if(MODE STREQUAL "before")
  file(WRITE "${LISTING}" "${listing}")
  list(LENGTH listing count)
  message("${count} entries in ${SHARED}")
  return()
endif()

file(READ "${LISTING}" before)
set(added ${listing})
set(removed ${before})
if(before)
  list(REMOVE_ITEM added ${before})
endif()
if(listing)
  list(REMOVE_ITEM removed ${listing})
endif()
if(added OR removed)
  list(JOIN added "\n  " added)
  list(JOIN removed "\n  " removed)
  message(FATAL_ERROR "the tests changed the shared folder ${SHARED}\n"
                      "new or changed:\n  ${added}\nbefore:\n  ${removed}")
endif()
message("the shared folder is as it was")

# The phrase table: loc/strings.tsv is the reviewed source (one language per column); the build turns
# it into loc_data.cpp in the build tree. Sets LOC_DATA_SOURCE for the game library.
add_executable(make_loc_table ${CMAKE_SOURCE_DIR}/tools/make_loc_table.cpp)
set(LOC_DATA_SOURCE ${CMAKE_BINARY_DIR}/generated/loc_data.cpp)
add_custom_command(OUTPUT ${LOC_DATA_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_loc_table ${CMAKE_SOURCE_DIR}/loc/strings.tsv ${LOC_DATA_SOURCE}
  DEPENDS make_loc_table ${CMAKE_SOURCE_DIR}/loc/strings.tsv
  COMMENT "Generating the phrase table")

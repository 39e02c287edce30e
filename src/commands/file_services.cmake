# Document files, search, discovery, dialogs, the launch document and watchers, with the
# shared file helpers (errors, paths, writing, the trash) the parts build on.
pkg_check_modules(FILES_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)

add_library(kova_file_services STATIC
  commands/common/os_error.cpp
  commands/common/path_text.cpp
  commands/dialogs/dialog_commands.cpp
  commands/files/base64.cpp
  commands/files/file_commands.cpp
  commands/files/file_writing.cpp
  commands/files/synced_documents.cpp
  commands/files/trash.cpp
  commands/launch/initial_file.cpp
  commands/listing/dir_entries.cpp
  commands/listing/listing_commands.cpp
  commands/recovery/unsaved_texts.cpp
  commands/search/discover_md.cpp
  commands/search/grep_content.cpp
  commands/search/ignore_rules.cpp
  commands/search/line_matcher.cpp
  commands/search/text_source.cpp
  commands/watch/emit_event.cpp
  commands/watch/file_watcher.cpp
  commands/watch/watch_commands.cpp
)
target_include_directories(kova_file_services PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kova_file_services
  PUBLIC kova_command_api kova_shell kova_text nlohmann_json::nlohmann_json
  PRIVATE kova_files kova_log fmt::fmt PkgConfig::FILES_PCRE2 PkgConfig::GTK3 Threads::Threads)

# Against temporary folders and scratch data folders.
kova_add_test(file_services_tests
  commands/common/path_text_test.cpp
  commands/files/base64_test.cpp
  commands/files/file_commands_test.cpp
  commands/files/synced_documents_test.cpp
  commands/listing/listing_commands_test.cpp
  commands/search/grep_content_test.cpp
  commands/search/discover_md_test.cpp
  commands/watch/watch_commands_test.cpp
  commands/dialogs/dialog_commands_test.cpp
  commands/recovery/unsaved_texts_test.cpp
)
target_link_libraries(file_services_tests PRIVATE kova_file_services kova_test_support)

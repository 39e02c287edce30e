# Document files, search, discovery, dialogs, the launch document and watchers:
# part of the program's library, with their tests.
pkg_check_modules(FILES_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(FILES_ICU REQUIRED IMPORTED_TARGET icu-uc)

target_sources(kova_core_lib PRIVATE
  commands/common/os_error.cpp
  commands/common/path_text.cpp
  commands/common/utf8.cpp
  commands/dialogs/dialog_commands.cpp
  commands/files/base64.cpp
  commands/files/file_commands.cpp
  commands/files/file_writing.cpp
  commands/files/trash.cpp
  commands/launch/initial_file.cpp
  commands/listing/dir_entries.cpp
  commands/listing/listing_commands.cpp
  commands/search/discover_md.cpp
  commands/search/grep_content.cpp
  commands/search/ignore_rules.cpp
  commands/search/line_matcher.cpp
  commands/search/text_source.cpp
  commands/watch/emit_event.cpp
  commands/watch/file_watcher.cpp
  commands/watch/watch_commands.cpp
)
target_link_libraries(kova_core_lib PRIVATE PkgConfig::FILES_PCRE2 PkgConfig::FILES_ICU PkgConfig::GTK3)

# Against temporary folders and scratch data folders.
kova_add_test(file_services_tests
  commands/common/utf8_test.cpp
  commands/files/base64_test.cpp
  commands/files/file_commands_test.cpp
  commands/listing/listing_commands_test.cpp
  commands/search/grep_content_test.cpp
  commands/search/discover_md_test.cpp
  commands/watch/watch_commands_test.cpp
  commands/dialogs/dialog_commands_test.cpp
)
target_link_libraries(file_services_tests PRIVATE kova_core_lib)

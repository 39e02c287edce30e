// A thin owner of one SQLite connection and its prepared statements; errors carry SQLite's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zeph {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1. The bound text must outlive the next step().
  void bind_text(int index, std::string_view text);
  void bind_optional_text(int index, const std::optional<std::string>& text);
  void bind_double(int index, double value);
  void bind_optional_double(int index, const std::optional<double>& value);
  void bind_int64(int index, std::int64_t value);

  enum class Step { Row, Done, Error };
  Step step();
  // Runs a statement that returns no rows, then makes it ready to run again.
  Status run();
  std::string error_message() const;
  sqlite3_stmt* raw() const { return statement_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
 public:
  enum class Mode { ReadWrite, ReadWriteCreate, ReadOnly };

  // Open failures read "<SQLite's message>: <path>".
  static Result<SqliteDatabase> open(const std::string& path, Mode mode);

  SqliteDatabase(SqliteDatabase&& other) noexcept;
  SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs a script of one or more statements; returned rows are ignored.
  Status execute_batch(std::string_view sql);
  Result<SqliteStatement> prepare(std::string_view sql);
  std::string error_message() const;

 private:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace zeph

/*
 * Wraps SQLite's C handles in move-only owners, so that each connection is closed and each
 * statement finalized once. A database is opened, prepares statements, and those are bound,
 * stepped and reset for the next run. Failures are returned as values whose text is copied from
 * the connection, not thrown.
 */
#include "ingest/sqlite_db.h"

#include <string>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

namespace zeph {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// The source is left with null handles, and finalizing a null statement does nothing, so its
// destructor is harmless.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement held so far must be finalized before its pointer is overwritten, or it would
    // leak and keep its connection from closing fully.
    sqlite3_finalize(statement_);
    db_ = std::exchange(other.db_, nullptr);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

// SQLITE_STATIC makes SQLite keep the pointer without copying the text. A reset does not clear
// bindings, so a statement run again without a new bind reads the same memory again.
void SqliteStatement::bind_text(int index, std::string_view text) {
  sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void SqliteStatement::bind_optional_text(int index, const std::optional<std::string>& text) {
  if (text) {
    bind_text(index, *text);
  } else {
    sqlite3_bind_null(statement_, index);
  }
}

void SqliteStatement::bind_double(int index, double value) { sqlite3_bind_double(statement_, index, value); }

void SqliteStatement::bind_optional_double(int index, const std::optional<double>& value) {
  if (value) {
    bind_double(index, *value);
  } else {
    sqlite3_bind_null(statement_, index);
  }
}

void SqliteStatement::bind_int64(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }

SqliteStatement::Step SqliteStatement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  return Step::Error;
}

// A returned row also counts as success and is given up by the reset.
Status SqliteStatement::run() {
  const Step result = step();
  if (result == Step::Error) {
    // The message is copied before the reset because its buffer belongs to the connection and
    // later calls may overwrite it.
    std::string message = error_message();
    sqlite3_reset(statement_);
    return Failure{std::move(message)};
  }
  sqlite3_reset(statement_);
  return ok_status();
}

std::string SqliteStatement::error_message() const { return sqlite3_errmsg(db_); }

Result<SqliteDatabase> SqliteDatabase::open(const std::string& path, Mode mode) {
  // c_str() would end at the NUL, and a different, shorter path would be opened.
  if (path.find('\0') != std::string::npos) return Failure{"library file path holds a NUL character"};
  // No URI file names: the path is always a file-system path.
  int flags = SQLITE_OPEN_NOMUTEX;
  // NOMUTEX turns off SQLite's own locking, so a connection and its statements must not be used by
  // two threads at once.
  switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // A failed open usually still yields a handle, which has to be closed after its message is
    // copied.
    sqlite3_close_v2(db);
    return Failure{fmt::format("{}: {}", message, path)};
  }
  sqlite3_extended_result_codes(db, 1);
  return SqliteDatabase(db);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// close_v2 rolls back an open transaction; statements still alive are finalized by their owners.
SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

Status SqliteDatabase::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminating NUL, which a view may lack.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message != nullptr ? message : error_message();
    sqlite3_free(message);
    return Failure{std::move(error)};
  }
  return ok_status();
}

// Only the first statement in the text is compiled; the rest is ignored.
Result<SqliteStatement> SqliteDatabase::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return Failure{error_message()};
  }
  return SqliteStatement(db_, statement);
}

std::string SqliteDatabase::error_message() const { return sqlite3_errmsg(db_); }

}  // namespace zeph

/*
 * Moves one whole blob per call over HTTP: a download streams into a staged file that is committed
 * at the end, an upload reads an open file by offset while it is sent. Each entry point refuses a
 * disallowed URL first, and hands run_exchange a handler that collects the answer through on_head
 * and on_body. The handler's finish then turns the exchange's outcome into a reply or an error
 * text. A status such as 404 is a reply, not an error text.
 */
#include "commands/cloud/blob_transfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "commands/cloud/blob_rules.h"
#include "commands/cloud/http_exchange.h"
#include "commands/cloud/response_text.h"
#include "commands/cloud/staged_file.h"
#include "commands/common/os_error.h"

namespace kova::cloud {
namespace {

using End = ExchangeOutcome::End;
using commands::os_error_text;

// An empty sink is allowed: a caller that passes nullptr gets no events.
void report(const ProgressSink& progress, std::string_view phase, std::uint64_t loaded, std::uint64_t total) {
  if (progress) progress(BlobProgress{phase, loaded, total});
}

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// A success goes to the staged file as it arrives; any other answer is kept as its text.
class DownloadHandler final : public ResponseHandler {
 public:
  DownloadHandler(const std::string& dest, const ProgressSink& progress) : dest_(dest), progress_(progress) {}

  bool on_head(const ResponseHead& head) override {
    head_ = head;
    // No staged file is begun here, so `staged_` stays empty; on_body and finish test the same
    // status before they dereference it.
    if (!is_success(head.status)) return true;
    auto staged = StagedFile::begin(dest_);
    if (auto* error = std::get_if<std::string>(&staged)) {
      error_ = *error;
      return false;
    }
    staged_.emplace(std::get<StagedFile>(std::move(staged)));
    // Without an announced length the total stays 0 until the closing event.
    total_ = head.content_length.value_or(0);
    report(progress_, "download", 0, total_);
    return true;
  }

  bool on_body(std::string_view bytes) override {
    if (!is_success(head_.status)) {
      answer_body_.append(bytes);
      return true;
    }
    if (auto error = staged_->append(bytes)) {
      error_ = *error;
      return false;
    }
    received_ += bytes.size();
    if (marks_.passed(received_)) report(progress_, "download", received_, total_);
    return true;
  }

  BlobOutcome finish(const ExchangeOutcome& outcome) {
    switch (outcome.end) {
      // on_head and on_body fill `error_` before they return false.
      case End::stopped: return error_;
      case End::failed: return outcome.error;
      case End::failed_in_body:
        if (is_success(head_.status)) return outcome.error;  // the staged file goes, `dest` stays
        // The server's refusal still counts as an answer; only its partial text is dropped.
        return BlobReply{head_.status, {}, head_.headers};
      case End::complete: break;
    }
    if (!is_success(head_.status)) {
      return BlobReply{head_.status, decode_response_text(answer_body_, head_.content_type), head_.headers};
    }
    // Passing `received_` twice makes loaded equal total even when no length was announced. The
    // event precedes the commit, so a failing commit can still follow it.
    report(progress_, "download", received_, received_);
    if (auto error = staged_->commit()) return *error;
    return BlobReply{head_.status, {}, head_.headers};
  }

 private:
  const std::string& dest_;
  const ProgressSink& progress_;
  ResponseHead head_;
  std::optional<StagedFile> staged_;
  std::string answer_body_;
  std::string error_;
  std::uint64_t total_ = 0, received_ = 0;
  ProgressMarks marks_;
};

// The file is read in pieces while it is sent; its size when opened is what is announced.
class FileBody final : public RequestBody {
 public:
  // Takes over `fd`, which the destructor closes.
  FileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileBody() override { ::close(fd_); }

  std::uint64_t size() const override { return size_; }
  // The offset comes with each call and pread leaves the file position alone, so a range can be
  // read again. Returns 0 at the end of the file and -1 on failure, with the text kept in
  // `error_`.
  std::ptrdiff_t read_at(std::uint64_t offset, char* into, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, into, capacity, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = os_error_text(errno);
      return n;
    }
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  int fd_;
  std::uint64_t size_;
  std::optional<std::string> error_;
};

class UploadHandler final : public ResponseHandler {
 public:
  UploadHandler(std::uint64_t size, const ProgressSink& progress) : size_(size), progress_(progress) {}

  bool on_head(const ResponseHead& head) override {
    head_ = head;
    // Sent for any status: the beginning of an answer counts as the end of the upload.
    report(progress_, "upload", size_, size_);
    return true;
  }
  bool on_body(std::string_view bytes) override {
    body_.append(bytes);
    return true;
  }

  BlobOutcome finish(const ExchangeOutcome& outcome) const {
    switch (outcome.end) {
      case End::complete:
        return BlobReply{head_.status, decode_response_text(body_, head_.content_type), head_.headers};
      // Unlike a download, even a success survives a broken answer body: status and headers are
      // kept, the text is left empty.
      case End::failed_in_body: return BlobReply{head_.status, {}, head_.headers};
      default: return outcome.error;
    }
  }

 private:
  std::uint64_t size_;
  const ProgressSink& progress_;
  ResponseHead head_;
  std::string body_;
};

std::variant<std::unique_ptr<FileBody>, std::string> open_upload_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error_text(errno);
  struct stat st;
  // Opening a directory read-only succeeds, so it is turned into EISDIR here. The code is saved
  // before close, which may change errno.
  const int code = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (code) {
    ::close(fd);
    return os_error_text(code);
  }
  return std::make_unique<FileBody>(fd, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace

BlobOutcome download_blob(const std::string& url, const std::map<std::string, std::string>& headers,
                          const std::string& dest, const ProgressSink& progress) {
  if (!blob_url_allowed(url)) return "blob download: url not allowed: " + url;
  auto request_headers = blob_header_map(headers);
  if (auto* error = std::get_if<std::string>(&request_headers)) return *error;
  DownloadHandler handler(dest, progress);
  const ExchangeOutcome outcome =
      run_exchange({url, std::get<RequestHeaders>(std::move(request_headers)), nullptr}, handler);
  return handler.finish(outcome);
}

BlobOutcome upload_blob(const std::string& url, const std::map<std::string, std::string>& headers,
                        const std::string& path, std::optional<std::uint64_t> limit, const ProgressSink& progress) {
  if (!blob_url_allowed(url)) return "blob upload: url not allowed: " + url;
  if (limit) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return os_error_text(errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of exactly `limit` bytes passes.
    if (size > *limit) {
      return BlobReply{
          413, R"({"error":"blob_too_large"})",
          precheck_header_map("x-local-precheck", "size=" + std::to_string(size) + " cap=" + std::to_string(*limit))};
    }
  }
  auto opened = open_upload_file(path);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  // `opened` keeps owning the body, and with it the descriptor, until this function returns.
  FileBody& body = *std::get<std::unique_ptr<FileBody>>(opened);
  // Comes before the header check, so a bad header still leaves this one event.
  report(progress, "upload", 0, body.size());

  auto request_headers = blob_header_map(headers);
  if (auto* error = std::get_if<std::string>(&request_headers)) return *error;
  UploadHandler handler(body.size(), progress);
  const ExchangeOutcome outcome =
      run_exchange({url, std::get<RequestHeaders>(std::move(request_headers)), &body}, handler);
  // A failed file read wins over the exchange's outcome, since it is the cause and the outcome
  // only its effect.
  if (body.error()) return *body.error();
  return handler.finish(outcome);
}

}  // namespace kova::cloud

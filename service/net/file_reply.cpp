/*
 * Answers a request from one open descriptor: the file type, the size, the default tag and the
 * bytes all come from it, so replacing the path midway cannot mix two files. Conditional headers
 * are settled first, then the range, and the span that remains goes to read_range. Its producer
 * runs after file_reply has returned, so it shares ownership of the descriptor, which closes with
 * the last copy.
 */
#include "net/file_reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/downloads/file_headers.h"
#include "net/responses.h"

namespace corvix::service::net {
namespace {

// Bytes read from disk per piece: large enough for few system calls, small
// enough that a slow reader holds little memory.
constexpr std::size_t piece_bytes = 64 * 1024;

// An open descriptor, closed with its last user.
class open_file {
 public:
  explicit open_file(int fd) : fd_(fd) {}
  ~open_file() { ::close(fd_); }
  // A copy would close the same descriptor number twice, and by then the number could belong to
  // another file or socket.
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

// The quotes are part of the tag. A file of 4096 bytes, modified one second after the epoch, with
// inode 255, gives "1000-3b9aca00-ff".
std::string identity_etag(const struct stat& st) {
  const auto mtime_ns = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1'000'000'000ULL +
                        static_cast<unsigned long long>(st.st_mtim.tv_nsec);
  char tag[80];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(st.st_size), mtime_ns,
                static_cast<unsigned long long>(st.st_ino));
  return tag;
}

// Reads [offset, offset + length) piece by piece and writes each piece; stops
// early when the reader goes away or the file ends short (the session then
// closes the connection, since the length it announced was not sent).
stream_producer read_range(std::shared_ptr<open_file> file, std::uint64_t offset, std::uint64_t length) {
  // The captures live in this function object and not in the coroutine's frame, so the object must
  // outlive the coroutine it starts.
  return [file = std::move(file), offset, length](body_writer& w) -> boost::asio::awaitable<void> {
    std::uint64_t at = offset;
    std::uint64_t left = length;
    while (left > 0) {
      std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(left, piece_bytes)), '\0');
      // A read may return less than asked; the piece shrinks to what came and the next read starts
      // after it. With full reads, 100000 bytes go out as 65536 and then 34464.
      const ssize_t n = ::pread(file->fd(), piece.data(), piece.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) co_return;
      piece.resize(static_cast<std::size_t>(n));
      at += static_cast<std::uint64_t>(n);
      left -= static_cast<std::uint64_t>(n);
      if (!co_await w.write(std::move(piece))) co_return;
    }
  };
}

}  // namespace

std::optional<reply> file_reply(const request_context& ctx, const std::filesystem::path& path, const file_answer& how) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto file = std::make_shared<open_file>(fd);
  struct stat st {};
  // Opening a directory for reading succeeds, so the type has to be checked here. Returning closes
  // the descriptor through its owner.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::string etag = how.etag.empty() ? identity_etag(st) : how.etag;

  response head{http::status::ok, ctx.req.version()};
  mirror(ctx.req, head);
  head.set(http::field::etag, etag);
  head.set(http::field::cache_control, how.cache_control);
  head.set(http::field::accept_ranges, "bytes");
  head.set(http::field::content_type, how.content_type);
  head.set("X-Content-Type-Options", "nosniff");
  if (!how.download_name.empty()) head.set(http::field::content_disposition, attachment_disposition(how.download_name));

  // This comes before the range, so a client whose copy is current gets a 304 even when it also
  // asked for a part.
  if (auto inm = ctx.optional_header(http::field::if_none_match); inm && none_match_hits(*inm, etag)) {
    head.result(http::status::not_modified);
    head.erase(http::field::content_type);
    head.erase(http::field::content_disposition);
    return reply{std::move(head)};
  }

  std::uint64_t first = 0, length = size;
  auto range = ctx.optional_header(http::field::range);
  auto if_range = ctx.optional_header(http::field::if_range);
  // An If-Range that does not match drops the range, and the whole file goes out with 200: the
  // client's earlier part belongs to other content.
  if (range && (!if_range || if_range_allows(*if_range, etag))) {
    auto r = parse_range(*range, size);
    if (!r) {
      head.result(http::status::range_not_satisfiable);
      head.set(http::field::content_range, unsatisfied_range(size));
      head.erase(http::field::content_disposition);
      head.prepare_payload();
      return reply{std::move(head)};
    }
    head.result(http::status::partial_content);
    head.set(http::field::content_range, content_range(*r, size));
    first = r->first;
    length = r->length();
  }
  // The head skips prepare_payload, which would announce the length of its empty body;
  // stream_length carries the real one. For an empty file it is 0 and the producer ends at once.
  reply rep{std::move(head)};
  rep.stream_length = length;
  rep.stream = read_range(std::move(file), first, length);
  return rep;
}

}  // namespace corvix::service::net

// Single instance over POSIX: flock on the lock file, a Unix-domain stream
// socket as the receiver, the hand-off frames of core/handoff.h on the wire.
// The receiver is served by GLib's main loop (the toolkit's), so the frame
// callback runs on the main thread between other events and never blocks it:
// sockets are non-blocking and every connection has a deadline.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>

namespace corvix::shell::platform {
namespace {

constexpr std::string_view lock_suffix = "-sim";
constexpr std::string_view receiver_suffix = "-siw";
// A sender that has not delivered its frame by then is dropped.
constexpr guint connection_deadline_seconds = 10;
// How long a later launch waits for the running instance's answer; the frame
// stays queued on the socket if it gives up, so nothing is lost.
constexpr int answer_wait_seconds = 30;
constexpr std::size_t max_connections = 16;

bool is_private_directory(const std::string& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool peer_is_this_user(int fd) {
  struct ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void set_timeout(int fd, int option, int seconds) {
  timeval limit{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit);
}

class posix_instance final : public single_instance {
 public:
  posix_instance(role r, int lock_fd) : role_(r), lock_fd_(lock_fd) {}

  ~posix_instance() override {
    while (!connections_.empty()) drop(connections_.begin());
    if (listen_watch_ != 0) g_source_remove(listen_watch_);
    if (listen_fd_ >= 0) {
      ::close(listen_fd_);
      ::unlink(socket_path_.c_str());  // ours: this process holds the lock
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
  }

  [[nodiscard]] role current_role() const noexcept override { return role_; }

  // Opens the receiver. Without it the first instance still runs and keeps
  // the lock; later launches then run as ordinary instances.
  void serve(std::string socket_path, handoff_receiver receiver) {
    auto address = socket_address(socket_path);
    if (!address) return;
    ::unlink(socket_path.c_str());  // a stale socket of an instance that died
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      return;
    }
    listen_fd_ = fd;
    socket_path_ = std::move(socket_path);
    receiver_ = std::move(receiver);
    listen_watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_accept, this);
  }

 private:
  struct connection {
    posix_instance* owner = nullptr;
    int fd = -1;
    std::string buffer;
    guint watch = 0;
    guint deadline = 0;
  };
  using connection_list = std::list<connection>;

  static gboolean on_accept(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<posix_instance*>(data);
    for (;;) {
      const int fd = ::accept4(self->listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;  // EAGAIN: all pending connections taken
      if (!peer_is_this_user(fd) || self->connections_.size() >= max_connections) {
        ::close(fd);
        continue;
      }
      auto& added = self->connections_.emplace_back();
      added.owner = self;
      added.fd = fd;
      added.watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, &added);
      added.deadline = g_timeout_add_seconds(connection_deadline_seconds, on_deadline, &added);
    }
    return G_SOURCE_CONTINUE;
  }

  connection_list::iterator find(const connection* wanted) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      if (&*it == wanted) return it;
    }
    return connections_.end();
  }

  void drop(connection_list::iterator it) {
    if (it->watch != 0) g_source_remove(it->watch);
    if (it->deadline != 0) g_source_remove(it->deadline);
    ::close(it->fd);
    connections_.erase(it);
  }

  static gboolean on_deadline(gpointer data) {
    auto* c = static_cast<connection*>(data);
    auto* self = c->owner;
    c->deadline = 0;  // this source ends by returning G_SOURCE_REMOVE
    self->drop(self->find(c));
    return G_SOURCE_REMOVE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto* c = static_cast<connection*>(data);
    auto* self = c->owner;
    char chunk[65536];
    bool open = true;
    for (;;) {
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got > 0) {
        c->buffer.append(chunk, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
      break;
    }
    // Every complete frame is handled and answered, in order.
    for (;;) {
      const auto read = read_wire_frame(c->buffer);
      if (read.state == wire_read::status::too_large) {
        open = false;
        break;
      }
      if (read.state != wire_read::status::complete) break;
      c->buffer.erase(0, read.consumed);
      const std::uint8_t answer =
          receive_handoff_frame(read.frame, [&](const handoff_message& message) { self->receiver_(message); });
      const char byte = static_cast<char>(answer);
      if (!write_all(fd, std::string_view(&byte, 1))) open = false;
    }
    if (open) return G_SOURCE_CONTINUE;
    c->watch = 0;  // this source ends by returning G_SOURCE_REMOVE
    self->drop(self->find(c));
    return G_SOURCE_REMOVE;
  }

  role role_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  guint listen_watch_ = 0;
  std::string socket_path_;
  handoff_receiver receiver_;
  connection_list connections_;
};

// Sends the frame to the receiver at `path` and waits for its answer. False
// when no receiver of this user could be reached or the frame did not go out.
bool hand_over(const std::string& path, const handoff_frame& frame) {
  auto address = socket_address(path);
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeout(fd, SO_SNDTIMEO, answer_wait_seconds);
  set_timeout(fd, SO_RCVTIMEO, answer_wait_seconds);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || !peer_is_this_user(fd) ||
      !write_all(fd, encode_wire_frame(frame))) {
    ::close(fd);
    return false;
  }
  // The answer comes once the running instance has run its callback. Whatever
  // arrives (or a timeout), the frame was delivered.
  char answer = 0;
  while (::recv(fd, &answer, 1, 0) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return true;
}

}  // namespace

std::optional<std::string> instance_directory(std::string_view identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    if (is_private_directory(runtime)) return std::string(runtime);
  }
  std::string fallback = std::string(g_get_tmp_dir()) + "/" + std::string(identifier) + "-" + std::to_string(::getuid());
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!is_private_directory(fallback)) return std::nullopt;
  return fallback;
}

std::unique_ptr<single_instance> single_instance::start(std::string_view identifier,
                                                        const std::function<handoff_frame()>& make_frame,
                                                        handoff_receiver receiver) {
  auto directory = instance_directory(identifier);
  if (!directory) return std::make_unique<posix_instance>(role::ordinary, -1);
  const std::string base = *directory + "/" + std::string(identifier);
  const std::string lock_path = base + std::string(lock_suffix);
  const std::string socket_path = base + std::string(receiver_suffix);

  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return std::make_unique<posix_instance>(role::ordinary, -1);
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
    auto first = std::make_unique<posix_instance>(role::first, lock_fd);
    first->serve(socket_path, std::move(receiver));
    return first;
  }
  ::close(lock_fd);
  const role outcome = hand_over(socket_path, make_frame()) ? role::handed_over : role::ordinary;
  return std::make_unique<posix_instance>(outcome, -1);
}

}  // namespace corvix::shell::platform

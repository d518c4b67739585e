// What the shell needs from its own process, behind the platform layer so the
// rest of the shell stays portable: the command line and working directory as
// UTF-8 text, the system's secure random source, an append-only log line and
// the launch's standard output.
// Each backend has one file implementing these (gtk/process.cpp,
// win32/process.cpp); they need no window toolkit.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::shell::platform {

// The process's arguments, program path first, as UTF-8. On POSIX the bytes of
// argv as they are; on Windows the wide command line split by the system's
// rules and converted, an unpaired surrogate becoming bytes that are not valid
// UTF-8 (as an invalid byte sequence stays on POSIX), so every check that
// rejects text that is not valid Unicode rejects it on both.
[[nodiscard]] std::vector<std::string> command_line_arguments(int argc, char** argv);

// An environment variable's value, converted the same way, or std::nullopt
// when it is not set.
[[nodiscard]] std::optional<std::string> environment_variable(std::string_view name);

// The working directory as UTF-8, or "" when it cannot be read.
[[nodiscard]] std::string working_directory();

// Fills `out` from the system's secure random source. Throws
// std::system_error when there is none.
void secure_random_bytes(std::span<unsigned char> out);

// Appends `line` to the file at `path` (UTF-8), creating it readable by this
// user only, in one write so concurrent writers never interleave inside a
// line. Failures are ignored: the only caller is the test event log.
void append_line(const std::string& path, std::string_view line);

// Writes `text` (UTF-8) to the standard output of the launch: the terminal or
// pipe that started the program. A Windows program of the graphical
// subsystem has none of its own, so it writes to its parent's console or to
// a standard output handle it was given; with neither, the text is dropped.
void print_to_console(std::string_view text);

}  // namespace corvix::shell::platform

// corvix-probe: the shell's core decisions as a command-line tool, for
// scripts and debugging. The table of the built-in site is a parameter so the
// same code runs over the program's table or a fixture table.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include <corvix/site/site_store.h>

namespace corvix::probe {

// Runs one probe command. `arguments` excludes the program name. Returns the
// exit status: 0 for a positive answer, 1 for a negative one, 2 for misuse.
int run(std::span<const std::string> arguments, std::span<const site::asset_entry> site, std::istream& in,
        std::ostream& out, std::ostream& err);

}  // namespace corvix::probe

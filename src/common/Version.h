// The programs' version text.
#pragma once

namespace morvath {

// The program's version: the project's "1.x.y", followed by a blank and `git describe` when
// built from a git checkout ("1.1.0 afb70c4-dirty"). Defined in a source written at build time
// (cmake/WriteVersion.cmake), in the library morvath_version.
const char* programVersion();

} // namespace morvath

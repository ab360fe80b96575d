// Version of the shell layer the program is built on.
#pragma once

namespace velunda::vorta {

inline constexpr const char* kVersao = "0.1.0";

}  // namespace velunda::vorta

// Unicode text services of the platform.
#pragma once

#include <string>
#include <string_view>

namespace velunda::vorta {

// Full Unicode lower case of a UTF-8 text (not tied to the user's locale
// beyond what the platform's case tables do). Invalid UTF-8 comes back as is.
std::string minusculasUnicode(std::string_view texto);

}  // namespace velunda::vorta

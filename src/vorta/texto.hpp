// Text helpers shared by the whole program: ASCII case and blanks, and the
// Unicode services of the platform (GLib) for UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace velunda::vorta {

// ASCII letters in lower case; every other byte as it is.
std::string minusculasAscii(std::string_view texto);

// The same text but for the case of ASCII letters (header names, URL escapes).
bool iguaisSemCaixaAscii(std::string_view a, std::string_view b);

// Without leading and trailing spaces, tabs, CR and LF (protocol text).
std::string_view aparadoAscii(std::string_view texto);

// Full Unicode lower case of a UTF-8 text (not tied to the user's locale
// beyond what the platform's case tables do). Invalid UTF-8 comes back as is.
std::string minusculasUnicode(std::string_view texto);

// Without leading and trailing Unicode White_Space (UTF-8; bytes that do not
// decode are never white space).
std::string_view aparadoUnicode(std::string_view texto);

// Whether any character of a UTF-8 text is Unicode White_Space.
bool temEspacoUnicode(std::string_view texto);

}  // namespace velunda::vorta

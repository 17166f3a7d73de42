// The game's texts in the player's language, through gettext. A message id
// is the Swedish text itself in UTF-8, so that a text without a translation
// is drawn, printed and written exactly as it always was.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The text in the language chosen, as code page 437 bytes, the character set
// of every text the game draws, prints or writes.
std::string Tr(const char* message);
// The same with each "%d" in the text replaced by the next of the numbers.
std::string Tr(const char* message, std::initializer_list<long long> numbers);
// The text in the language chosen as UTF-8, for lines that go out beside the
// system's own text (paths, file names) rather than in code page 437; each
// "%s" or "%d" in it is replaced by the next of the values, in their order.
std::string TrUtf8(const char* message, std::initializer_list<std::string_view> values = {});
// Marks a message id for the catalogue where it is translated later.
constexpr const char* TrNoop(const char* message) { return message; }
// Whether the language chosen has a translation of the message.
bool Translated(const char* message);

// Chooses the language from the environment as gettext does (LANGUAGE, then
// LC_ALL, LC_MESSAGES, LANG) and finds the catalogues. The program does this
// as it starts; tests do it again after changing the environment.
void ChooseLanguage();

// The game's texts in the player's language, from gettext's compiled
// catalogues, read by the game's own checking reader. A message id is the
// Swedish text itself in UTF-8, so that a text without a translation is
// drawn, printed and written exactly as it always was.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The text in the language chosen, as code page 437 bytes, the character set
// of every text the game draws, prints or writes.
std::string Tr(const char* message);
// The same with each "%d" in the text replaced by the next of the numbers.
std::string Tr(const char* message, std::initializer_list<long long> numbers);
// A text that names a count, in the form the language uses for n, with its
// "%d" replaced by n. Where Swedish says the count one way for every n, the
// Swedish text is both ids, so that the untranslated game keeps it.
std::string TrPlural(const char* singular, const char* plural, long long n);
// A text whose id alone would be ambiguous, told apart by a context.
std::string TrContext(const char* context, const char* message);
// The text in the language chosen as UTF-8, for lines that go out beside the
// system's own text (paths, file names) rather than in code page 437; each
// "%s" or "%d" in it is replaced by the next of the values, in their order.
std::string TrUtf8(const char* message, std::initializer_list<std::string_view> values = {});
std::string TrUtf8Plural(const char* singular, const char* plural, long long n,
                         std::initializer_list<std::string_view> values = {});
// Marks a message id for the catalogue where it is translated later.
constexpr const char* TrNoop(const char* message) { return message; }
// Whether the language chosen has a translation of the message.
bool Translated(const char* message);

// Chooses the language from the environment as gettext does (LANGUAGE, then
// LC_ALL, LC_MESSAGES, LANG), and reads its catalogue. The first language
// listed that has a catalogue is taken; Swedish, the game's own, needs none,
// so a list that reaches it before any catalogue gives the game untranslated.
// A catalogue that is damaged or not a regular file is passed over with one
// line on standard error naming it. The program does this as it starts;
// tests do it again after changing the environment.
void ChooseLanguage();

// The letter that answers yes besides J (which always does), in code page
// 437: the language's own ("Y" in English), or empty where J is its yes. A
// game played back from its journal keeps the letter it began with, whatever
// the language now, so that the same keys play the same game.
std::string YesLetter();
// The letter of the language chosen, whatever game is played.
std::string LanguageYesLetter();
// Fixes the letter for the game played back (empty: J alone); nothing goes
// back to the language's.
void PinYesLetter(std::optional<std::string> letter);

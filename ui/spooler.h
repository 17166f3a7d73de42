// Printing through the system's print spooler: a printer setting that begins
// with a bar ("|lp -d QUEUE") names a command, and every report becomes one
// print job of that command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The file in the current folder where a report is kept whose job failed.
inline constexpr const char* KeptReportsFile = "LPT1.TXT";

// Whether the printer setting names a spooler command.
bool IsSpoolerCommand(std::string_view printer);

// The words of the command after the bar, split at blanks and tabs; nothing
// in them is expanded or interpreted. Empty when there is no command.
std::vector<std::string> SpoolerWords(std::string_view printer);

// The job's title: the game's name, then the player's name (code page 437)
// when there is one.
std::string SpoolerJobTitle(std::string_view playerName);

// Runs the command once, without a shell, with the report on its standard
// input as UTF-8 text with LF line ends. The title goes to lp as -t and to
// lpr as -T, right after the command's name (so that the user's own option
// comes later and wins), and to every command in the environment as
// VORNADELI_JOB_TITLE. The command's standard output is thrown away; its
// standard error is kept for the reason of a failure. Empty on success, else
// the reason the job failed.
std::string SpoolReport(const std::vector<std::string>& words, std::string_view report, const std::string& title);

// Appends the report's bytes as they are to KeptReportsFile. Empty on
// success, else the reason.
std::string KeepReportInFile(std::string_view report);

// A report printed as one job of the command in `printer`. When the job fails,
// the report is kept in KeptReportsFile and the result is the one line that
// says so, naming the command and the reason; empty when the job was printed.
std::string PrintReportJob(std::string_view printer, std::string_view report, std::string_view playerName);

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

// Prints the report (code page 437 bytes, CR LF line ends) as one job of the
// command in `printer`. The command runs without a shell and gets the report
// on its standard input as UTF-8 text with LF line ends, titled with the
// game's name and `playerName`: lp as -t, lpr as -T, right after the command's
// name (so that the user's own option comes later and wins), and every command
// in the environment as VORNADELI_JOB_TITLE. Its standard output is thrown
// away; its standard error is kept for the reason of a failure.
//
// When the job fails (the command cannot be started, ends with a status other
// than 0, is killed, or does not take the whole report), the report's bytes
// are appended as they are to KeptReportsFile, and the result is the one line
// that says so, naming the command and the reason. Empty when the job was
// printed.
std::string PrintReportJob(std::string_view printer, std::string_view report, std::string_view playerName);

// Printing through the system's print spooler: a printer setting that begins
// with a bar ("|lp -d QUEUE") names a command, and every report becomes one
// print job of that command.
#pragma once

#include <functional>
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

// The time a job may take by default, and the setting that changes it.
inline constexpr int DefaultJobLimitSeconds = 60;
inline constexpr const char* JobLimitVariable = "VORNADELI_PRINT_TIMEOUT";

// The time limit in seconds set by `setting` (the value of JobLimitVariable;
// null or empty: the default); false, with the reason, when it is not a
// whole number of seconds from 1 to 86400 in digits alone.
bool JobLimitFrom(const char* setting, int& seconds, std::string& why);

// Whether the command in `printer` can be started: its name is found on PATH
// (or, with a slash in it, is that path), and is a file that may be run.
// Empty when it can; else the reason, as the system words it.
std::string SpoolerCommandProblem(std::string_view printer);

// How the game waits for a job: it stays alive meanwhile.
struct JobWatch {
    int limitSeconds = DefaultJobLimitSeconds;  // then the job is a failed job
    // Called about every 20 ms while the job runs, with the milliseconds it
    // has run; false when the game must end now (the window was closed).
    std::function<bool(int elapsedMs)> keepAlive;
};

struct JobOutcome {
    std::string failure;     // the one line that says why; empty when printed
    bool brokenOff = false;  // keepAlive ended the wait; the job was stopped
};

// Prints the report (code page 437 bytes, CR LF line ends) as one job of the
// command in `printer`. The command runs without a shell, in a process group
// of its own, and gets the report on its standard input as UTF-8 text with LF
// line ends, titled with the game's name and `playerName`: lp as -t, lpr as
// -T, right after the command's name (so that the user's own option comes
// later and wins), and every command in the environment as
// VORNADELI_JOB_TITLE. Its standard output is thrown away; its standard error
// is kept for the reason of a failure.
//
// The job fails when the command cannot be started, ends with a status other
// than 0, is killed, ends without having read the whole report, or runs past
// the time limit (it is then stopped, its process group first asked to end,
// then killed). A job broken off by keepAlive is stopped the same way. Then
// the report's bytes are appended as they are to KeptReportsFile, and the
// failure is the one line that says so, naming the command and the reason.
JobOutcome PrintReportJob(std::string_view printer, std::string_view report, std::string_view playerName,
                          const JobWatch& watch = {});

// Stops the job that runs now, as a job broken off by keepAlive is stopped,
// and keeps its report; gives the line that says so, or nothing when no job
// runs. For an end of the game that cannot return to the wait for the job
// (the connection to the display lost under keepAlive); the program must end
// right after.
std::string BreakOffRunningJob();

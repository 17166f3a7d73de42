// The services the game takes from its platform: text and number conversion,
// keyboard, clock, chance, the text screen, the printer, opening and closing
// the graphics screen, and the one way of stopping the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Exit codes of input and output errors.
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadError = 100;
inline constexpr int WriteError = 101;
inline constexpr int OutOfMemory = 203;

// Thrown to end the program; main and the test harness catch it. Nothing in
// the game calls exit, so the whole program can run many times in one process.
struct ProgramStop {
    int exitCode;
};

// Flushes the printer and ends the program with the exit code. The callers
// close the graphics screen first where a quit asks for it.
[[noreturn]] void StopProgram(int exitCode);
// An input or output error: closes the graphics screen if it is open, writes
// one line naming the file and the reason on standard error, and stops with
// the error's code.
[[noreturn]] void StopWithError(int exitCode, const std::string& message);
// The exit code of a failed file operation, from its errno value.
int IoErrorCode(int error, bool writing);
// Why a file of this mode (st_mode) cannot be read or written as a file,
// "is a FIFO, not a file" and the like; null for a regular file. Only a
// regular file is opened as one: opening a FIFO would wait for the other end.
const char* NotAFile(unsigned mode);

// Text and numbers.
struct ValResult {
    long value;    // 0 when the text is no number
    int errorPos;  // 0 on success, else the place (from 1) of the first bad character
};
ValResult Val(std::string_view text);
std::string Str(long long number);
std::uint8_t UpCase(std::uint8_t c);

// Keyboard: a key is one byte; a key without a character arrives as 0 and then
// its scan code.
bool KeyPressed();
std::uint8_t ReadKey();

// Time and chance.
void Delay(int milliseconds);
void GetTime(int& hour, int& minute, int& second, int& hundredths);
void Randomize();
// The time of day, in hundredths of a second after midnight, that Randomize
// seeded the generator from: the time the title screen's clock showed as the
// game began (the journal's start time when a journal is played back).
std::uint32_t SeedTimeHundredths();
void SeedRandom(std::uint32_t seed);
int Random(int n);  // 0 .. n - 1, each equally likely; 0 when n < 1

// The text screen, before the graphics screen is opened and after it is closed.
// Texts are code page 437 bytes.
void ClrScr();
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
std::string ReadLn();
void Bell();

// The printer stream: appended to the file named by VORNADELI_PRINTER, or
// LPT1.TXT in the current directory. Bytes go out as they are (code page 437),
// lines end with CR LF, and every report is flushed at its end. A setting that
// begins with a bar names a spooler command instead, and every flush is one
// print job (ui/spooler.h), titled with the name of the player it is for.
void OpenPrinter();
// Opens closed standard streams on /dev/null and keeps a failed write to
// standard output or error from ending the program; OpenPrinter does it first.
void ProtectStandardStreams();
// A backend that hands every report on itself (the table server's, which
// gives it to the seat whose turn printed it) sets a sink: no printer file
// is opened, and every report goes to the sink at its flush, also those of a
// journal played back quietly (replayed true), so that the backend can
// rebuild what was printed before.
using PrinterSink = void (*)(std::string_view report, bool replayed);
void SetPrinterSink(PrinterSink sink);
void PrinterWrite(std::string_view text);
void PrinterWriteLn(std::string_view text = {});
void PrinterFlush(std::string_view owner = {});
// The report printed last written and onto lasting storage, if it is not
// yet, and the journal told so; done when the game waits for a key with its
// screen shown, and before it takes a key.
void PrinterSynced();
// Writes all the bytes to a descriptor. A reader that has gone, or a file that
// would pass the size limit, would end the program by a signal; with those
// signals held back the write fails with EPIPE or EFBIG instead. 0 or the
// errno value.
int WriteWhole(int fd, std::string_view bytes);
// The display is lost while the game waits for a print job, and the program
// ends right after, without returning to the wait: the job is stopped, its
// report kept and the line that says so written, as when the window is
// closed then. Nothing when no job runs.
void BreakOffPrintJob();
// The printer file in use; tests and the headless runner may set it.
void SetPrinterPath(std::string path);
std::string PrinterPath();

// The graphics screen.
void InitGraphics();
void CloseGraph();
bool GraphicsOpen();

// Playing a journal back. Quiet: nothing is shown, paused, rung, written or
// printed, and the window opens only when play goes on live; Watched: shown
// as usual with the pauses at the given speed, nothing printed.
enum class Playback { Live, Quiet, Watched };
void SetPlayback(Playback mode, double speed = 1);
Playback CurrentPlayback();

// Puts every service back to its state at program start (the surface, the
// printer, the random generator), so that the program can run again.
void ResetPlatform();

// Code page 437 and UTF-8.
std::string Cp437ToUtf8(std::string_view text);
std::string Utf8ToCp437(std::string_view text);  // characters outside code page 437 are dropped

#pragma once

// The program's one event log: while the trace switch is on, every event is appended as
// a time-stamped line to "trace.txt" in the program's data folder. Events come from the
// UI thread and from the engine's worker alike: one lock keeps each line whole.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace sentrel {

class CTraceFile {
public:
    static CTraceFile& Instance();

    CTraceFile() = default;
    ~CTraceFile();
    CTraceFile(const CTraceFile&) = delete;
    CTraceFile& operator=(const CTraceFile&) = delete;

    // Where the file lives; used by the next SwitchOn.
    void SetPath(std::string path);
    std::string GetPath() const;

    bool IsEnabled() const;
    bool IsOpen() const;

    // Opens the file for appending, creating it when needed; never truncates it.
    void SwitchOn();
    // Flushes and closes the file; errors are ignored.
    void SwitchOff();

    // Appends one line while enabled: "Weekday,MonthDD,YYYY,HH:MM:SS source event" and
    // CR LF; a CR or LF inside source or event is written as a blank, and the password of
    // a web address as "***". File errors lose the line and are not reported.
    void Log(const std::string& source, const std::string& event);

private:
    void SwitchOffLocked();

    mutable std::mutex m_mutex; // guards the members below
    std::string m_path = "trace.txt";
    std::FILE* m_file = nullptr;
    bool m_enabled = false;
};

// Logs through the process's trace file.
void Log(const std::string& source, const std::string& event);

// `text` with the password of every web address in it ("scheme://user:password@host")
// written as "***".
std::string WithoutUrlPasswords(const std::string& text);

// The trace file beside a store: "trace.txt" in the store's folder.
std::string TracePathFor(const std::string& storePath);

// The time stamp that starts a trace line, for a moment in seconds since 1970 UTC shown
// in local time: "Sunday,December06,2026,20:55:31 " (English names whatever the locale).
std::string TraceTimeStamp(std::int64_t seconds);

} // namespace sentrel

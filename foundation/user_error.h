// Errors as the user reads them. A failure deep in the program is raised with a text for the
// trace (what(), in English, for developers) and a cause without words: what was done, with
// which file, and the system's error number. The message the user sees is made of the cause
// by the string tables, so that it reads in the interface's language from end to end (no
// "... kann nicht gesendet werden: cannot open ...: cannot read").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/string_table.h"
#include "platform/base/atomic_file.h"

namespace korvane {

// A failure that can say itself in the user's language: UserText is a clause for the place
// after "...: " in a message (Windows-1252), what() the English text for the trace.
class ELocalizedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    virtual std::string UserText(const ResModule& language) const = 0;
};

// A failed step with a file (IoResult's cause) as an exception.
class EFileStepError : public ELocalizedError {
  public:
    explicit EFileStepError(platform::IoResult failure);
    const platform::IoResult& Failure() const { return failure_; }
    std::string UserText(const ResModule& language) const override;

  private:
    platform::IoResult failure_;
};

// The system's words for an errno value in the language of `language`: the string tables
// hold the common ones; another number is named by its number.
std::string SystemErrorText(const ResModule& language, int error);

// Why a step with a file failed, for a message that names the file itself: "Zugriff
// verweigert", "Die Datei ist zu groß". Empty for a result that did not fail.
std::string FileFailureReason(const ResModule& language, const platform::IoResult& failure);

// What failed with which file, and why: "\"/x/journal.dat\" lässt sich nicht lesen: Zugriff
// verweigert". Empty for a result that did not fail.
std::string FileFailureText(const ResModule& language, const platform::IoResult& failure);

// The text of an exception for the user: a localized error says itself; an error of the
// system (std::system_error, platform::ESystemFailure with a number) gives the system's words
// for its number; running out of memory says so. Any other exception has no words in the user's
// language: a general text is given and its own text goes to the trace.
std::string UserErrorText(const ResModule& language, const std::exception& error);

// A path as the file system names it (UTF-8) as an insert of a message text, which is
// Windows-1252: converted, never taken byte for byte (each letter outside ASCII would show as
// two wrong ones, "JÃ¼rgen"; one Windows-1252 cannot hold becomes '?'). A name an older
// version wrote in Windows-1252 bytes already stays as it is.
std::string PathForText(std::string_view fileSystemName);

}  // namespace korvane

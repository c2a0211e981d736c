// Documents the windows open with the desktop's program for their kind (xdg-open): the help
// menu's bug report, speech-quality page and trace file, a call's linked file. When no
// installed program opens one, the user learns which document it was and which kind of
// program to install.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "foundation/string_table.h"

namespace korvane {

// The message for a document that no installed program opened, in the language of
// `language`: the document (its file-system name) and, by its ending, the kind of program
// that is missing; `program` ended with `exitStatus`.
QString NoProgramForDocumentText(const ResModule& language, const std::string& fileSystemName,
                                 const std::string& program, int exitStatus);

// Starts xdg-open with the document, named as the file system names it; `show` gets the
// message above when it finds no program. False when xdg-open could not be started.
bool OpenDocumentFile(const std::string& fileSystemName, ResModule language,
                      std::function<void(const QString& message)> show);

}  // namespace korvane

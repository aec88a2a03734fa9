// The text form of a settings hive, for people who want to read or back up
// their settings, and for test fixtures. In the style of a registry export:
//
//   Sorvane settings hive 1
//
//   [\Software\Sorvane\sorvane\0.0.5\Options]
//   "Language"="/usr/share/sorvane/data/english.lng"
//   "Update"=dword:000003e8
//   "Path"=expand:"$HOME/logs"
//   "Scale"=hex:00,00,00,00,00,00,f8,3f
//   @="the value without a name"
//
// Strings are in double quotes with the escapes \\ \" \n \r \t and \xHH for
// other control characters; everything else is UTF-8 as it stands. In key
// lines, "%" and control characters of key names are written %HH. Every key
// gets its line, so keys without values survive a round trip. Lines starting
// with ";" are comments. On import, "[-\path]" deletes a key with everything
// below it and "name"=- deletes a value.
#pragma once

#include "hive.h"

#include <QString>

namespace sorvane {

// The key (the root when empty) and everything below it as text; only the
// header when the key does not exist.
QString ExportHive(Hive& hive, const QString& key = QString());

// Applies the text to the hive in one batch. On any error nothing is changed
// and *error names the line and the fault.
bool ImportHive(Hive& hive, const QString& text, QString* error);

} // namespace sorvane

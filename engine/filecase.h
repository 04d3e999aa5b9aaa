#pragma once
// Case-insensitive lookup of the files the programs read. Data prepared on a case-insensitive
// file system may name "DICT/VCL_EA.WIF" where the folder holds "dict/vcl_ea.wif"; every data file
// the engine opens goes through ResolveFileCase. Files the programs create keep the names they are
// given (writers resolve only to replace an existing file under its real name).
#include <QString>

namespace filecase {

// The existing path that matches `path` component by component, ignoring case; an exact match
// always wins. When nothing matches, `path` itself is returned (opening it then fails as usual).
QString ResolveFileCase(const QString& path);

// Where a file the programs write goes: the existing file of that name in any case, else the
// given name inside the (case-insensitively) existing folder.
QString WritablePath(const QString& path);

// True when the folder `dir` (resolved case-insensitively) holds a regular, non-hidden file whose
// name begins with `prefix` and ends with `suffix`, both compared ignoring case.
bool FolderHasFile(const QString& dir, const QString& prefix, const QString& suffix);

} // namespace filecase

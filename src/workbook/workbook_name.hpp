#pragma once
// A workbook's place as a person reads it. The hosts name a workbook by its full name:
// Excel by a path (C:\Users\kim\ドキュメント\Velmora.xlsm) or, in a synced folder, an
// https:// address; Calc by a URL whose non-ASCII letters are percent-encoded
// (file:///home/kim/%E3%83%89...). A box names the file in its sentence and the decoded
// full name in its detail.
#include <string>
#include <string_view>

namespace tarnivex {

// The full name with its percent-encoding undone and a local file:// URL made a path
// (file:///home/kim/a%20b.ods is /home/kim/a b.ods); any other text as it is.
std::string readable_full_name(std::string_view full_name);

// The file's own name, the part after the last / or \ of the readable full name.
std::string workbook_file_name(std::string_view full_name);

}  // namespace tarnivex

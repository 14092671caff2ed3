// The blanks that separate the words of a command line.
#pragma once

namespace shell {

// Space and tab: "go<TAB>depth<TAB>1" has the same words as "go depth 1".
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace shell

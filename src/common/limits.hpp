// The fixed sizes the shell is built around.
#pragma once

namespace mavok {

inline constexpr int kMaxLine = 127;                            // characters in one command line
inline constexpr int kMaxCharBytes = 4;                         // bytes of one character, in UTF-8
inline constexpr int kMaxLineBytes = kMaxLine * kMaxCharBytes;  // bytes of the longest line
inline constexpr int kArgSlots = 100;       // argument slots, the terminator included
inline constexpr int kStackSize = 100;      // values on the arithmetic stack
inline constexpr int kHistorySize = 5;      // remembered lines
inline constexpr int kDefaultColumns = 80;  // the editor's width where the terminal tells none
inline constexpr int kMinWindow = 8;        // columns of text the editor shows, however narrow
inline constexpr int kKeySequenceMax = 32;  // bytes of a key's control sequence the editor keeps
inline constexpr int kSubstMax = 99;        // characters of one substitution pass
inline constexpr int kCandidateMax = 255;   // characters of one program-search candidate
inline constexpr int kCandidateBytes = kCandidateMax * kMaxCharBytes;  // the bytes they may take
inline constexpr int kInterpreterMax = 127;  // bytes of a "#!" line kept after the "#!"
// The interpreter's vector: "Shellscript", the script, the arguments, a null.
inline constexpr int kScriptArgs = 102;

}  // namespace mavok

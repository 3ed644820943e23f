#pragma once

namespace posix {

// What a step learnt from a tool or the system: yes, no, or unknown when no
// answer could be had (the tool could not run or be waited for, a listing
// failed, a file could not be looked at). Unknown is never no: a step that
// gets it refuses, or counts what it asked about as left.
enum class Answer { Yes, No, Unknown };

} // namespace posix

#pragma once

// Whether root may believe the install folder. Over an /Applications that
// others can write, the folder at the fixed path may be another user's, or a
// link to one: root would read that user's configuration and catalogues,
// signal what that user calls drivers and delete what that user points it
// at. So root reads, uses and removes the install folder only when the folder
// and every folder above it pass posix::untrustedByRoot. Anyone else reads it
// with their own rights and may.

#include <optional>
#include <string>

namespace InstallFolder {

// Why this process must not believe the install folder, or none when it may;
// a missing folder has a reason too, since another user may make it next.
std::optional<std::string> distrust();

// The same, but none when nothing is at the folder's path: there is then
// nothing of the folder to believe or remove.
std::optional<std::string> distrustOfWhatIsThere();

} // namespace InstallFolder

#pragma once
// A run that only reads (an export, a dry run) leaves the user's home as it found it: an
// engine then takes a catalogue that is not there yet for an empty one held in memory,
// instead of creating its file and folder. Set once, before anything connects.

namespace ado {

void SetCreateNothing(bool createNothing);
bool CreateNothing();

}  // namespace ado

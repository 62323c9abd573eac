// The options file of the current folder against the options in force: the
// editor keeps the options it read at start (or took since), and asks where a
// folder's own OPTIONS.DEF says otherwise, so that the PTT levels burnt into
// the EPROM images are never another folder's by surprise.
#pragma once

namespace qv {

// After a change of the current folder: when the folder's OPTIONS.DEF holds
// other PTT levels, linking or audio than those in force, a yes/no question
// names both; yes (Enter or Y) reads that file as start-up does, any other
// key keeps the options in force. Same options, or no such file: nothing is
// asked.
void offer_folder_options();

// Before "Write Eprom Programmer File": when the folder's OPTIONS.DEF holds
// other PTT levels than those in force, a warning names both and Esc there
// writes nothing. True when the images are to be written (any other key, or
// nothing to warn about).
bool eprom_levels_confirmed();

} // namespace qv

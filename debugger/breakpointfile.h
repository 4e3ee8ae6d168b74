// Breakpoints kept per game: NAME.breakpoints beside the ROM image holds the code and
// data breakpoints, one a line, and is read back when the game is loaded again.
//
//   ; comment
//   break 0150 on
//   break 0200 off if A == 3
//   watch FF40 write on
//   watch C000-C0FF access on == 2A
//
// Only the window program keeps them (KeepBreakpointsPerGame); the headless runner and
// the tests start from the breakpoints they set themselves.
#pragma once

#include <string>
#include <string_view>

namespace kstx {

std::string BreakpointPathFor(const std::string& romPath);

// The breakpoints as the file holds them, and back: Apply replaces every code and data
// breakpoint with those of `text`; lines it cannot read are left out and counted.
std::string BreakpointFileText();
void ApplyBreakpointFileText(std::string_view text, int& badLines);

void KeepBreakpointsPerGame(bool keep);
bool KeepingBreakpointsPerGame();

// Called with each game loaded: its breakpoints replace those of the game before
// (none when it has no file). Returns "" or why the file could not be used.
std::string LoadGameBreakpoints(const std::string& romPath);

// Writes the breakpoints of the loaded game to its file, written beside and renamed
// over it so that a failure leaves the old file whole; with no breakpoint the file is
// removed. Returns "" or why it could not be written. Does nothing unless breakpoints
// are kept per game.
std::string SaveGameBreakpoints();

}  // namespace kstx

// What every movie-shaped fuzz target does with its bytes: a desktop-host
// player (the real host table, memory and frame buffer) loads them whole or
// in chunks, steps a few frames with rendering at both qualities, rewinds,
// plays and presses keys between steps, and is destroyed; then the engine
// heap is walked.
//
// The engine's clocks are replaced by one that moves 16 ms on every read, so
// that the step and script watchdogs fire after a fixed amount of work and an
// input never runs for wall-clock seconds.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct FuzzRunOptions {
    uint32_t chunk = 0;    // 0: whole; else the size of each piece
    uint8_t steps = 4;     // frames stepped
    // bit 0 rewind, bit 1 play, bit 2 stop between steps; bit 3 quality low
    // first; bit 4 keys between steps (tab, Enter, '5', back tab in turn,
    // and down)
    uint8_t controls = 0;
};

// Options taken from the first bytes of a fuzz input; *used says how many.
FuzzRunOptions FuzzRun_OptionsFrom(const uint8_t* data, size_t size, size_t* used);

// Aborts (a finding) when the heap walker reports a broken invariant or host
// memory is left after destroy. Host memory is bounded (see fuzz_player.cpp).
void FuzzRun_Movie(const uint8_t* movie, size_t size, const FuzzRunOptions& options);

#pragma once
// The five PNG row filters. "left" is the byte bpp positions earlier in the
// same row (0 before the first pixel), "up" the same position in the
// previous row of the image or pass (all 0 for its first row).
#include <cstddef>
#include <cstdint>

namespace png {

enum : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

uint8_t PaethPredictor(uint8_t a, uint8_t b, uint8_t c);

// Undoes filter `type` on row[0..n) in place; false for a type above 4.
bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp);

// Undoes Paeth on two successive rows: `row` against `prev`, then `next`
// against `row`. The same as two calls of Unfilter, and faster.
void UnPaethTwoRows(uint8_t* row, uint8_t* next, const uint8_t* prev, size_t n, unsigned bpp);

// Applies filter `type` to raw[0..n) into out[0..n).
void Filter(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n, unsigned bpp);
// The same for bytes [from, to) of the row alone (raw and prev are still
// the whole rows: a byte's left neighbours lie before `from`).
void FilterRange(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t from, size_t to,
                 unsigned bpp);

// How well a filtered row should compress, in one pass: the free bytes,
// those that end a run of five equal ones or, in a colour row of `bpp`
// bytes a pixel (three or four), repeat the same byte of the two pixels
// before them (what the matcher finds cheapest: a flat area, or a fourth
// byte that never changes), and the sum of the other bytes taken as
// signed distances from zero (small residuals compress well; a run or a
// repeat costs next to nothing whatever its value).
// offAbove: the part of `cost` that lies in bytes ending five equal to
// those of the row above (scored with one).
struct RowScore {
    uint64_t cost = 0, runs = 0, offAbove = 0;
};
// With `above` (the row above, for a row left unfiltered) the cost of
// the bytes that end five equal to those above them is also summed in
// offAbove: the matcher can copy such a stretch from the row above.
RowScore ScoreRow(const uint8_t* row, size_t n, unsigned bpp, const uint8_t* above = nullptr);
// Adds the bytes [from, to) of a row to `s`; the bytes before `from`
// are read for the runs and repeats that reach into the range. Scoring a
// row range by range adds up to ScoreRow of the whole row.
void ScoreRange(const uint8_t* row, size_t from, size_t to, unsigned bpp, RowScore& s,
                const uint8_t* above = nullptr);
// What the writer compares filters by: the cost of the bytes [from, to)
// of a row plus one for each of them that is not free (as ScoreRange
// scores them), added to `sum`. Gives up, returning false, once `sum`
// passes `toBeat` (every byte adds to it, so the row can only grow
// dearer): a filter that loses is mostly told within a few dozen bytes.
bool EstimateRange(const uint8_t* row, size_t from, size_t to, unsigned bpp, uint64_t& sum, uint64_t toBeat);
// The score of a row of n bytes of one value, without reading it: its
// first four bytes (at most) are not free, and every later one ends a run.
RowScore ScoreFlatRow(uint8_t value, size_t n);
// The same a byte at a time (the reference of the faster one above).
RowScore ScoreRowPlain(const uint8_t* row, size_t n, unsigned bpp, const uint8_t* above = nullptr);

}  // namespace png

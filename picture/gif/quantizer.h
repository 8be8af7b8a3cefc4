#pragma once
// Reduces pixels to a colour table of at most 256 entries for the GIF
// writer, without dithering.
//
// A picture with no more distinct colours than allowed keeps them exactly.
// Otherwise the table starts from Wu's variance-minimising cut of the RGB
// cube (boxes split one at a time, always the box of the largest variance,
// each on the plane that leaves its two halves the least squared error; the
// statistics of every box come from cumulative moments of the 8-bit values).
// A few k-means (Lloyd) passes over the picture's distinct colours,
// weighted by how often each occurs, then move every entry to the mean of
// the colours nearest to it (in a picture of very many colours, all but
// the last pass go over the mean colours of the cube's cells instead). An entry whose colours are mostly one exact
// colour takes that colour, so flat areas (a white background) stay exact.
// Every pixel gets the entry nearest to it by squared RGB distance.
//
// Plain C++: no state outside the call, the same table for the same pixels
// every time, safe on any number of threads at once.

#include <climits>
#include <cstdint>
#include <span>
#include <vector>

namespace picture {

struct QuantizedPixels {
    std::vector<std::uint32_t> palette; // 0x00RRGGBB, at least one entry when any pixel shows
    std::vector<std::uint8_t> indices;  // one per pixel; 0 for a skipped one
    // Sum over the pixels shown of the squared RGB distance to their entry.
    double squaredError = 0;
    std::size_t shown = 0; // pixels not skipped
};

// Pixels are 0x..RRGGBB (the top byte is ignored). `skip` is empty or holds
// one byte per pixel, nonzero for a pixel that is left out (its index is 0
// and it picks no colour). maxColours is 1..256.
QuantizedPixels quantizePixels(std::span<const std::uint32_t> pixels, std::span<const std::uint8_t> skip,
                               int maxColours);

// The same pixels on a given table (of 1..256 entries), each on its nearest entry.
QuantizedPixels mapToPalette(std::span<const std::uint32_t> pixels, std::span<const std::uint8_t> skip,
                             std::span<const std::uint32_t> palette);

// The entry of a table nearest to a colour by squared RGB distance (the
// lowest index among equally near ones). The entries are kept sorted along
// the axis they spread most along, so a search walks out from the colour's
// place on that axis and stops once the distance along it alone is beyond
// the best entry found.
class NearestEntry {
public:
    explicit NearestEntry(std::span<const std::uint32_t> palette);

    struct Found {
        int index = -1;
        int distance = 0;       // squared
        int runnerUp = INT_MAX; // squared, to the nearest other entry (findWithRunnerUp only)
    };
    // `hint`, an entry likely to be near (or -1), only makes the search shorter.
    Found find(std::uint32_t rgb, int hint = -1) const;
    // Also how near the next entry lies; a little slower.
    Found findWithRunnerUp(std::uint32_t rgb, int hint = -1) const;

private:
    template <bool runnerUp>
    Found search(std::uint32_t rgb, int hint) const;

    // The position along the axis (times kKeyScale). The axis is a unit
    // vector times kKeyScale, rounded, so two colours' keys differ by at
    // most (kKeyScale + 1) times their distance.
    static constexpr std::int64_t kKeyScale = 1024;
    std::int64_t keyOf(std::uint32_t c) const
    {
        return axis_[0] * std::int64_t((c >> 16) & 0xFF) + axis_[1] * std::int64_t((c >> 8) & 0xFF)
             + axis_[2] * std::int64_t(c & 0xFF);
    }
    struct Entry {
        std::int64_t key;
        int r, g, b;
        int index;
    };
    std::vector<Entry> sorted_;
    std::vector<int> placeOf_; // palette index -> position in sorted_
    std::int64_t axis_[3] = {0, kKeyScale, 0};
};

} // namespace picture

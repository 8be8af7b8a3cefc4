#include "picture/gif/quantizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace picture {

namespace {

int red(std::uint32_t c) { return int((c >> 16) & 0xFF); }
int green(std::uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(std::uint32_t c) { return int(c & 0xFF); }

// Colours, each with how many pixels it stands for.
struct WeightedColours {
    std::vector<std::uint32_t> colours;
    std::vector<std::uint32_t> counts;
};

// The distinct colours of the pixels shown, in ascending 0xRRGGBB;
// `byColour` lists every shown pixel as (colour << 32 | pixel position),
// sorted the same way, so each distinct colour's pixels follow one another there.
struct DistinctColours : WeightedColours {
    std::vector<std::uint64_t> byColour;
};

DistinctColours distinctColours(std::span<const std::uint32_t> pixels, std::span<const std::uint8_t> skip)
{
    DistinctColours d;
    d.byColour.reserve(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (skip.empty() || !skip[i])
            d.byColour.push_back(std::uint64_t(pixels[i] & 0xFFFFFFu) << 32 | i);
    // A least-significant-byte-first radix sort on the 24 colour bits:
    // three linear passes, where a comparison sort would take several times longer.
    std::vector<std::uint64_t> other(d.byColour.size());
    for (int shift = 32; shift < 56; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (std::uint64_t v : d.byColour)
            ++start[((v >> shift) & 0xFF) + 1];
        if (std::any_of(start.begin() + 1, start.end(), [&](std::size_t n) { return n == d.byColour.size(); }))
            continue; // every pixel has the same byte here: this pass would change nothing
        for (int k = 1; k < 257; ++k)
            start[std::size_t(k)] += start[std::size_t(k) - 1];
        for (std::uint64_t v : d.byColour)
            other[start[(v >> shift) & 0xFF]++] = v;
        d.byColour.swap(other);
    }
    for (std::size_t i = 0; i < d.byColour.size(); ++i) {
        const auto colour = std::uint32_t(d.byColour[i] >> 32);
        if (d.colours.empty() || d.colours.back() != colour) {
            d.colours.push_back(colour);
            d.counts.push_back(0);
        }
        ++d.counts.back();
    }
    return d;
}

std::uint32_t packColour(double r, double g, double b)
{
    const auto channel = [](double v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Sums over a set of colours (every pixel counted): the weight, the sums of
// each channel and of the squared lengths.
struct Moments {
    double w = 0, r = 0, g = 0, b = 0, rr = 0;

    Moments& operator+=(const Moments& o)
    {
        w += o.w, r += o.r, g += o.g, b += o.b, rr += o.rr;
        return *this;
    }
    Moments operator-(const Moments& o) const { return {w - o.w, r - o.r, g - o.g, b - o.b, rr - o.rr}; }
    Moments operator+(const Moments& o) const { return {w + o.w, r + o.r, g + o.g, b + o.b, rr + o.rr}; }
    // How far the squared error of the set falls when it is represented by
    // its mean rather than by black: the larger, the smaller its error.
    double spread() const { return w > 0 ? (r * r + g * g + b * b) / w : 0; }
    double squaredError() const { return w > 0 ? rr - spread() : 0; }
};

// Wu's quantiser. The colour cube is cut into cells of kBits bits a
// channel; every cell holds the moments of the 8-bit colours that fall in
// it, summed from the origin (so any box's moments are eight look-ups).
// Six bits: five leave pictures of few hues (a face, a sky) fewer boxes
// than entries, as every box of one cell is final.
class WuCube {
public:
    static constexpr int kBits = 6;
    static constexpr int kSide = (1 << kBits) + 1; // index 0 is the empty plane below every box

    // A box of cells: lower bounds exclusive, upper bounds inclusive.
    struct Box {
        std::array<int, 3> lo{0, 0, 0};
        std::array<int, 3> hi{kSide - 1, kSide - 1, kSide - 1};
    };

    explicit WuCube(const DistinctColours& d)
        : m_(std::size_t(kSide) * kSide * kSide)
    {
        constexpr int drop = 8 - kBits;
        for (std::size_t i = 0; i < d.colours.size(); ++i) {
            const std::uint32_t c = d.colours[i];
            const double n = d.counts[i], r = red(c), g = green(c), b = blue(c);
            Moments& cell = at((red(c) >> drop) + 1, (green(c) >> drop) + 1, (blue(c) >> drop) + 1);
            cell += Moments{n, n * r, n * g, n * b, n * (r * r + g * g + b * b)};
        }
        for (const Moments& cell : m_)
            if (cell.w > 0) {
                cells.colours.push_back(packColour(cell.r / cell.w, cell.g / cell.w, cell.b / cell.w));
                cells.counts.push_back(std::uint32_t(cell.w));
            }
        // Summed from the origin, plane by plane.
        std::array<Moments, kSide> area;
        for (int r = 1; r < kSide; ++r) {
            area.fill({});
            for (int g = 1; g < kSide; ++g) {
                Moments line;
                for (int b = 1; b < kSide; ++b) {
                    line += at(r, g, b);
                    area[std::size_t(b)] += line;
                    at(r, g, b) = at(r - 1, g, b) + area[std::size_t(b)];
                }
            }
        }
    }

    Moments of(const Box& x) const
    {
        const auto [r0, g0, b0] = x.lo;
        const auto [r1, g1, b1] = x.hi;
        return at(r1, g1, b1) - at(r1, g1, b0) - at(r1, g0, b1) + at(r1, g0, b0) - at(r0, g1, b1) + at(r0, g1, b0)
             + at(r0, g0, b1) - at(r0, g0, b0);
    }

    // Splits `box` into itself and `upper` on the plane that leaves the two
    // the least squared error between them; false when it is one colour cell.
    bool cut(Box& box, Box& upper) const
    {
        const Moments whole = of(box);
        double best = -1;
        int bestAxis = -1, bestAt = 0;
        for (int axis = 0; axis < 3; ++axis)
            for (int at = box.lo[std::size_t(axis)] + 1; at < box.hi[std::size_t(axis)]; ++at) {
                Box lower = box;
                lower.hi[std::size_t(axis)] = at;
                const Moments half = of(lower);
                const Moments rest = whole - half;
                if (half.w <= 0 || rest.w <= 0)
                    continue;
                const double score = half.spread() + rest.spread();
                if (score > best)
                    best = score, bestAxis = axis, bestAt = at;
            }
        if (bestAxis < 0)
            return false;
        upper = box;
        box.hi[std::size_t(bestAxis)] = bestAt;
        upper.lo[std::size_t(bestAxis)] = bestAt;
        return true;
    }

    // The mean colour of every cell that holds any, with its pixel count.
    WeightedColours cells;

    // At most `count` boxes, cut one at a time, always the one of the
    // largest squared error, until none can be cut further.
    std::vector<Box> boxes(int count) const
    {
        std::vector<Box> boxes(1);
        std::vector<double> error{of(boxes[0]).squaredError()};
        while (int(boxes.size()) < count) {
            const auto worst = std::size_t(std::max_element(error.begin(), error.end()) - error.begin());
            if (error[worst] <= 0)
                break;
            Box upper;
            if (!cut(boxes[worst], upper)) {
                error[worst] = 0; // one cell: Lloyd's passes handle what it mixes
                continue;
            }
            boxes.push_back(upper);
            error[worst] = of(boxes[worst]).squaredError();
            error.push_back(of(upper).squaredError());
        }
        return boxes;
    }

private:
    Moments& at(int r, int g, int b) { return m_[(std::size_t(r) * kSide + std::size_t(g)) * kSide + std::size_t(b)]; }
    const Moments& at(int r, int g, int b) const
    {
        return m_[(std::size_t(r) * kSide + std::size_t(g)) * kSide + std::size_t(b)];
    }

    std::vector<Moments> m_;
};

int squaredDistance(std::uint32_t a, std::uint32_t b)
{
    const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

// Each distinct colour's nearest entry, kept as the table changes. A full
// search is costly, so every colour also keeps a lower bound on how far
// the entries other than its own lie (Hamerly's bound for k-means): when
// the entries move, the bound falls by the farthest move, and as long as
// the colour's own entry stays nearer than the bound, no other entry can
// have come nearer and the search is left out. The result is the same as
// searching every colour every time.
class Assignment {
public:
    explicit Assignment(const WeightedColours& d)
        : d_(d)
        , entry(d.colours.size(), -1)
        , farOthers_(d.colours.size(), 0)
    {
    }

    // Every colour on its nearest entry of `palette`, which was `before`
    // (empty the first time); the total squared error.
    double update(std::span<const std::uint32_t> palette, std::span<const std::uint32_t> before)
    {
        const NearestEntry nearest(palette);
        double farthest = 0, nextFarthest = 0; // moves of the entries
        int farthestAt = -1;
        for (std::size_t e = 0; e < before.size(); ++e) {
            const double move = std::sqrt(double(squaredDistance(before[e], palette[e])));
            if (move > farthest)
                nextFarthest = farthest, farthest = move, farthestAt = int(e);
            else if (move > nextFarthest)
                nextFarthest = move;
        }
        double error = 0;
        int previous = -1;
        for (std::size_t i = 0; i < d_.colours.size(); ++i) {
            const std::uint32_t c = d_.colours[i];
            if (!before.empty()) {
                const int own = entry[i];
                farOthers_[i] -= own == farthestAt ? nextFarthest : farthest;
                const int distance = squaredDistance(c, palette[std::size_t(own)]);
                // A margin far below the gap between the roots of two whole numbers.
                const double bound = farOthers_[i] - 1e-6;
                if (bound > 0 && double(distance) < bound * bound) {
                    error += double(distance) * d_.counts[i];
                    previous = own;
                    continue;
                }
            }
            const NearestEntry::Found f = nearest.findWithRunnerUp(c, entry[i] >= 0 ? entry[i] : previous);
            entry[i] = previous = f.index;
            farOthers_[i] = f.runnerUp == INT_MAX ? HUGE_VAL : std::sqrt(double(f.runnerUp));
            error += double(f.distance) * d_.counts[i];
        }
        return error;
    }

private:
    const WeightedColours& d_;

public:
    std::vector<int> entry;

private:
    std::vector<double> farOthers_;
};

// K-means (Lloyd) passes: every entry moves to the mean of the colours
// assigned to it, then every colour goes to its nearest entry. Ends with
// the assignment matching `palette`.
void refine(const WeightedColours& d, std::vector<std::uint32_t>& palette, Assignment& assignment, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<Moments> sums(palette.size());
        for (std::size_t i = 0; i < d.colours.size(); ++i) {
            const double n = d.counts[i];
            const std::uint32_t c = d.colours[i];
            sums[std::size_t(assignment.entry[i])] += Moments{n, n * red(c), n * green(c), n * blue(c), 0};
        }
        std::vector<std::uint32_t> moved = palette;
        for (std::size_t e = 0; e < palette.size(); ++e)
            if (sums[e].w > 0) // else nothing is near it: it stays where it is
                moved[e] = packColour(sums[e].r / sums[e].w, sums[e].g / sums[e].w, sums[e].b / sums[e].w);
        if (moved == palette)
            break;
        assignment.update(moved, palette);
        palette.swap(moved);
    }
}

// Most of what Lloyd's passes gain after Wu's cut comes in the first few.
constexpr int kLloydPasses = 5;

// An entry whose colours are at least half one exact colour takes that
// colour: the many pixels of a flat area come out exact, at a cost to the
// others of at most the error the entry had already.
bool snapToDominant(const WeightedColours& d, std::vector<std::uint32_t>& palette, const std::vector<int>& assignment)
{
    std::vector<double> weight(palette.size(), 0);
    std::vector<std::uint32_t> most(palette.size(), 0);
    std::vector<std::size_t> mostAt(palette.size(), 0);
    for (std::size_t i = 0; i < d.colours.size(); ++i) {
        const auto e = std::size_t(assignment[i]);
        weight[e] += d.counts[i];
        if (d.counts[i] > most[e])
            most[e] = d.counts[i], mostAt[e] = i;
    }
    bool changed = false;
    for (std::size_t e = 0; e < palette.size(); ++e)
        if (weight[e] > 0 && 2.0 * most[e] >= weight[e] && palette[e] != d.colours[mostAt[e]]) {
            palette[e] = d.colours[mostAt[e]];
            changed = true;
        }
    return changed;
}

// The result for the pixels, each with its colour's entry; entries no
// colour uses are dropped when `dropUnused`.
QuantizedPixels collect(std::size_t pixelCount, const DistinctColours& d, const std::vector<std::uint32_t>& palette,
                        const std::vector<int>& assignment, bool dropUnused)
{
    QuantizedPixels out;
    out.indices.assign(pixelCount, 0);
    out.shown = d.byColour.size();
    std::vector<int> kept(palette.size());
    for (std::size_t e = 0; e < palette.size(); ++e)
        kept[e] = dropUnused ? -1 : 0;
    for (int e : assignment)
        kept[std::size_t(e)] = 0;
    for (std::size_t e = 0; e < palette.size(); ++e)
        if (kept[e] == 0) {
            kept[e] = int(out.palette.size());
            out.palette.push_back(palette[e]);
        }
    std::size_t at = 0;
    for (std::size_t i = 0; i < d.colours.size(); ++i) {
        const int e = assignment[i];
        out.squaredError += double(squaredDistance(d.colours[i], palette[std::size_t(e)])) * d.counts[i];
        const auto index = std::uint8_t(kept[std::size_t(e)]);
        for (std::uint32_t k = 0; k < d.counts[i]; ++k, ++at)
            out.indices[d.byColour[at] & 0xFFFFFFFFu] = index;
    }
    return out;
}

} // namespace

NearestEntry::NearestEntry(std::span<const std::uint32_t> palette)
{
    // The entries are sorted on the axis they spread most along: the
    // principal axis of their covariance, by power iteration from grey.
    double mean[3] = {0, 0, 0};
    for (std::uint32_t c : palette)
        mean[0] += red(c), mean[1] += green(c), mean[2] += blue(c);
    for (double& m : mean)
        m /= double(std::max<std::size_t>(palette.size(), 1));
    double cov[3][3] = {};
    for (std::uint32_t c : palette) {
        const double v[3] = {red(c) - mean[0], green(c) - mean[1], blue(c) - mean[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cov[i][j] += v[i] * v[j];
    }
    double axis[3] = {1, 1, 1};
    for (int step = 0; step < 16; ++step) {
        double next[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                next[i] += cov[i][j] * axis[j];
        const double length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        if (!(length > 1e-9))
            break; // all entries alike: any axis will do
        for (int i = 0; i < 3; ++i)
            axis[i] = next[i] / length;
    }
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (int i = 0; i < 3; ++i)
        axis_[i] = std::llround(double(kKeyScale) * axis[i] / length);

    sorted_.reserve(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint32_t c = palette[i];
        sorted_.push_back({keyOf(c), red(c), green(c), blue(c), int(i)});
    }
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    placeOf_.assign(palette.size(), 0);
    for (std::size_t p = 0; p < sorted_.size(); ++p)
        placeOf_[std::size_t(sorted_[p].index)] = int(p);
}

NearestEntry::Found NearestEntry::find(std::uint32_t rgb, int hint) const
{
    return search<false>(rgb, hint);
}

NearestEntry::Found NearestEntry::findWithRunnerUp(std::uint32_t rgb, int hint) const
{
    return search<true>(rgb, hint);
}

template <bool runnerUp>
NearestEntry::Found NearestEntry::search(std::uint32_t rgb, int hint) const
{
    const int r = red(rgb), g = green(rgb), b = blue(rgb);
    const std::int64_t key = keyOf(rgb);
    Found best{-1, INT_MAX, INT_MAX};
    const auto consider = [&](const Entry& e) {
        const int dr = e.r - r, dg = e.g - g, db = e.b - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best.distance || (d == best.distance && e.index < best.index)) {
            if constexpr (runnerUp)
                best.runnerUp = best.distance;
            best.index = e.index, best.distance = d;
        } else if (runnerUp && d < best.runnerUp) {
            best.runnerUp = d;
        }
    };
    if (hint >= 0 && std::size_t(hint) < placeOf_.size())
        consider(sorted_[std::size_t(placeOf_[std::size_t(hint)])]);
    else
        hint = -1;
    const int n = int(sorted_.size());
    int up = int(std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                  [](const Entry& e, std::int64_t k) { return e.key < k; })
                 - sorted_.begin());
    int down = up - 1;
    // Outwards along the axis; a side ends where the distance along the
    // axis alone is beyond the entry sought (ties are still looked at, for
    // the lowest index).
    const auto beyond = [&](std::int64_t dk) {
        const std::int64_t limit = runnerUp ? best.runnerUp : best.distance;
        return dk * dk > limit * (kKeyScale + 1) * (kKeyScale + 1);
    };
    while (up < n || down >= 0) {
        if (up < n) {
            const Entry& e = sorted_[std::size_t(up)];
            if (beyond(e.key - key))
                up = n;
            else if (++up, e.index != hint)
                consider(e);
        }
        if (down >= 0) {
            const Entry& e = sorted_[std::size_t(down)];
            if (beyond(key - e.key))
                down = -1;
            else if (--down, e.index != hint)
                consider(e);
        }
    }
    return best;
}

QuantizedPixels quantizePixels(std::span<const std::uint32_t> pixels, std::span<const std::uint8_t> skip,
                               int maxColours)
{
    maxColours = std::clamp(maxColours, 1, 256);
    const DistinctColours d = distinctColours(pixels, skip);
    std::vector<std::uint32_t> palette;
    Assignment assignment(d);
    if (d.colours.size() <= std::size_t(maxColours)) {
        // Few enough: the colours themselves.
        palette = d.colours;
        for (std::size_t i = 0; i < d.colours.size(); ++i)
            assignment.entry[i] = int(i);
        return collect(pixels.size(), d, palette, assignment.entry, true);
    }
    const WuCube cube(d);
    for (const WuCube::Box& box : cube.boxes(maxColours)) {
        const Moments m = cube.of(box);
        palette.push_back(packColour(m.r / m.w, m.g / m.w, m.b / m.w));
    }
    // Where a picture has far fewer cells than colours, most passes go
    // over the cells' mean colours, the last over the colours themselves.
    int passes = kLloydPasses;
    if (cube.cells.colours.size() * 2 < d.colours.size()) {
        Assignment coarse(cube.cells);
        coarse.update(palette, {});
        refine(cube.cells, palette, coarse, kLloydPasses - 1);
        passes = 1;
    }
    assignment.update(palette, {});
    refine(d, palette, assignment, passes);
    const std::vector<std::uint32_t> before = palette;
    if (snapToDominant(d, palette, assignment.entry))
        assignment.update(palette, before);
    return collect(pixels.size(), d, palette, assignment.entry, true);
}

QuantizedPixels mapToPalette(std::span<const std::uint32_t> pixels, std::span<const std::uint8_t> skip,
                             std::span<const std::uint32_t> palette)
{
    const DistinctColours d = distinctColours(pixels, skip);
    if (palette.empty()) {
        QuantizedPixels none;
        none.indices.assign(pixels.size(), 0);
        none.shown = d.byColour.size();
        none.squaredError = none.shown ? HUGE_VAL : 0;
        return none;
    }
    const NearestEntry nearest(palette);
    std::vector<int> assignment(d.colours.size(), -1);
    int previous = -1; // colours in ascending order lie close: the last one's entry is a fair first guess
    for (std::size_t i = 0; i < d.colours.size(); ++i)
        assignment[i] = previous = nearest.find(d.colours[i], previous).index;
    return collect(pixels.size(), d, {palette.begin(), palette.end()}, assignment, false);
}

} // namespace picture

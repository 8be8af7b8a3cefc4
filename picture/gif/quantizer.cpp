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
    // A least-significant-digit-first radix sort on the 24 colour bits, in
    // two digits of 12 bits: two linear passes, where a comparison sort
    // would take several times longer.
    constexpr int kDigit = 12;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigit;
    std::vector<std::uint64_t> other(d.byColour.size());
    std::vector<std::size_t> start(kBuckets + 1);
    for (int shift = 32; shift < 56; shift += kDigit) {
        std::fill(start.begin(), start.end(), 0);
        for (std::uint64_t v : d.byColour)
            ++start[((v >> shift) & (kBuckets - 1)) + 1];
        if (std::any_of(start.begin() + 1, start.end(), [&](std::size_t n) { return n == d.byColour.size(); }))
            continue; // every pixel has the same digit here: this pass would change nothing
        for (std::size_t k = 1; k <= kBuckets; ++k)
            start[k] += start[k - 1];
        for (std::uint64_t v : d.byColour)
            other[start[(v >> shift) & (kBuckets - 1)]++] = v;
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
// Six bits, unless the colours fill many cells of five: five leave
// pictures of few hues (a face, a sky) fewer boxes than entries, as every
// box of one cell is final, but take an eighth of the time.
//
// The sums are whole numbers of `Sum` bits (the squared lengths of 64),
// left to wrap around: a box's sums come out exact from the eight wrapped
// ones as long as its true sums fit, which 32 bits do for up to
// kMaxPixels32 pixels. Whole numbers of 32 bits keep the cube at 24 bytes a
// cell, where doubles take 40: it is summed in about half the time.
template <typename Sum, int kBits>
class WuCube {
public:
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
        std::vector<std::uint32_t> used; // the cells that hold any colour
        for (std::size_t i = 0; i < d.colours.size(); ++i) {
            const std::uint32_t c = d.colours[i];
            const auto n = Sum(d.counts[i]);
            const int r = red(c), g = green(c), b = blue(c);
            const std::size_t at = place((r >> drop) + 1, (g >> drop) + 1, (b >> drop) + 1);
            Cell& cell = m_[at];
            if (cell.w == 0)
                used.push_back(std::uint32_t(at));
            cell += Cell{n, n * Sum(r), n * Sum(g), n * Sum(b), std::uint64_t(d.counts[i]) * std::uint64_t(r * r + g * g + b * b)};
        }
        std::sort(used.begin(), used.end());
        for (std::uint32_t at : used) {
            const Cell& cell = m_[at];
            const double w = double(cell.w);
            cells.colours.push_back(packColour(double(cell.r) / w, double(cell.g) / w, double(cell.b) / w));
            cells.counts.push_back(std::uint32_t(cell.w));
        }
        // Summed from the origin, plane by plane.
        std::array<Cell, kSide> area;
        for (int r = 1; r < kSide; ++r) {
            area.fill({});
            for (int g = 1; g < kSide; ++g) {
                Cell line;
                Cell* row = &m_[place(r, g, 0)];
                const Cell* below = &m_[place(r - 1, g, 0)];
                for (int b = 1; b < kSide; ++b) {
                    line += row[b];
                    area[std::size_t(b)] += line;
                    row[b] = below[b] + area[std::size_t(b)];
                }
            }
        }
    }

    Moments of(const Box& x) const
    {
        const auto [r0, g0, b0] = x.lo;
        const auto [r1, g1, b1] = x.hi;
        const Cell c = at(r1, g1, b1) - at(r1, g1, b0) - at(r1, g0, b1) + at(r1, g0, b0) - at(r0, g1, b1)
                     + at(r0, g1, b0) + at(r0, g0, b1) - at(r0, g0, b0);
        return {double(c.w), double(c.r), double(c.g), double(c.b), double(c.rr)};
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
    struct Cell {
        Sum w = 0, r = 0, g = 0, b = 0;
        std::uint64_t rr = 0;

        Cell& operator+=(const Cell& o)
        {
            w += o.w, r += o.r, g += o.g, b += o.b, rr += o.rr;
            return *this;
        }
        Cell operator+(const Cell& o) const { return Cell(*this) += o; }
        Cell operator-(const Cell& o) const
        {
            return {Sum(w - o.w), Sum(r - o.r), Sum(g - o.g), Sum(b - o.b), rr - o.rr};
        }
    };

    static std::size_t place(int r, int g, int b)
    {
        return (std::size_t(r) * kSide + std::size_t(g)) * kSide + std::size_t(b);
    }
    const Cell& at(int r, int g, int b) const { return m_[place(r, g, b)]; }

    std::vector<Cell> m_;
};

// The most pixels whose sums of 8-bit values fit in 32 bits.
constexpr std::size_t kMaxPixels32 = std::size_t(UINT32_MAX) / 255;

// The mean colours of the boxes of Wu's cut; `cells` gets the mean colour of
// every cell that holds any, with its pixel count.
template <typename Sum, int bits>
std::vector<std::uint32_t> wuPalette(const DistinctColours& d, int maxColours, WeightedColours& cells)
{
    WuCube<Sum, bits> cube(d);
    std::vector<std::uint32_t> palette;
    for (const typename WuCube<Sum, bits>::Box& box : cube.boxes(maxColours)) {
        const Moments m = cube.of(box);
        palette.push_back(packColour(m.r / m.w, m.g / m.w, m.b / m.w));
    }
    cells = std::move(cube.cells);
    return palette;
}

int squaredDistance(std::uint32_t a, std::uint32_t b)
{
    const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

// The exact nearest entry of a fixed table for many colours at once. The
// cube is cut into cells; each cell a colour falls in keeps, once asked,
// the few entries that can be nearest to any colour inside it: no entry
// lies farther from the cell's farthest corner than the best of them, and
// an entry whose nearest point of the cell is beyond that cannot win
// anywhere in it. Cells come in four sizes, of two to five bits a channel;
// a cell takes its list from the list of the cell twice its side that holds
// it (an entry that can win in the small cell can win in the large one), so
// only the few largest cells look at every entry.
class CellCandidates {
public:
    CellCandidates()
    {
        for (int level = 0; level < kLevels; ++level)
            lists_[std::size_t(level)].assign(std::size_t(1) << (3 * (level + kTopBits)), kUnbuilt);
    }

    // A table of 1..256 entries; the lists of another table are forgotten.
    void setPalette(std::span<const std::uint32_t> palette)
    {
        if (std::equal(palette.begin(), palette.end(), palette_.begin(), palette_.end()))
            return;
        palette_.assign(palette.begin(), palette.end());
        for (const auto& [level, cell] : built_)
            lists_[level][cell] = kUnbuilt;
        built_.clear();
        pool_.clear();
        for (std::size_t e = 0; e < palette.size(); ++e) {
            rgb_[0][e] = red(palette[e]);
            rgb_[1][e] = green(palette[e]);
            rgb_[2][e] = blue(palette[e]);
            pool_.push_back(std::uint8_t(e));
        }
        whole_ = {0, std::uint32_t(palette.size())};
    }

    // The nearest entry (the lowest index among equally near ones) and its
    // squared distance. `sparse` when few colours asked for share a cell of
    // five bits: the lists of four bits are longer, but making one of five
    // for a single colour costs more than it saves.
    std::pair<int, int> nearest(std::uint32_t c, bool sparse = false)
    {
        const int r = red(c), g = green(c), b = blue(c);
        const List list = listOf(sparse ? kLevels - 2 : kLevels - 1, r, g, b);
        int best = INT_MAX, bestAt = -1;
        for (std::uint32_t k = list.start; k < list.start + list.count; ++k) {
            const int e = pool_[k];
            const int dr = rgb_[0][std::size_t(e)] - r, dg = rgb_[1][std::size_t(e)] - g,
                      db = rgb_[2][std::size_t(e)] - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < best)
                best = d, bestAt = e;
        }
        return {bestAt, best};
    }

private:
    static constexpr int kTopBits = 2, kLevels = 4; // cells of 2, 3, 4 and 5 bits a channel
    struct List {
        std::uint32_t start, count; // in pool_
    };
    static constexpr List kUnbuilt{UINT32_MAX, 0};

    List listOf(int level, int r, int g, int b)
    {
        const int shift = 8 - kTopBits - level, bits = kTopBits + level;
        const std::size_t cell = std::size_t(r >> shift) << (2 * bits) | std::size_t(g >> shift) << bits
                               | std::size_t(b >> shift);
        List& list = lists_[std::size_t(level)][cell];
        if (list.start == kUnbuilt.start) {
            const List from = level == 0 ? whole_ : listOf(level - 1, r, g, b);
            list = build({r >> shift << shift, g >> shift << shift, b >> shift << shift}, (1 << shift) - 1, from);
            built_.emplace_back(std::size_t(level), cell);
        }
        return list;
    }

    // The entries of `from` that can be nearest somewhere in the cell lo ..
    // lo + side, in the same (ascending) order.
    List build(std::array<int, 3> lo, int side, List from)
    {
        const int r0 = lo[0], g0 = lo[1], b0 = lo[2];
        const auto across = [side](int v) { return std::max(v, side - v); };
        const auto outside = [side](int v) { return std::max(std::max(-v, v - side), 0); };
        const std::uint8_t* list = pool_.data() + from.start;
        int bestFar = INT_MAX;
        std::array<int, 256> near;
        for (std::uint32_t k = 0; k < from.count; ++k) {
            const std::size_t e = list[k];
            const int vr = rgb_[0][e] - r0, vg = rgb_[1][e] - g0, vb = rgb_[2][e] - b0;
            const int fr = across(vr), fg = across(vg), fb = across(vb);
            const int nr = outside(vr), ng = outside(vg), nb = outside(vb);
            bestFar = std::min(bestFar, fr * fr + fg * fg + fb * fb);
            near[k] = nr * nr + ng * ng + nb * nb;
        }
        std::array<std::uint8_t, 256> kept;
        std::uint32_t n = 0;
        for (std::uint32_t k = 0; k < from.count; ++k) {
            kept[n] = list[k];
            n += near[k] <= bestFar;
        }
        const auto start = std::uint32_t(pool_.size());
        pool_.insert(pool_.end(), kept.begin(), kept.begin() + n);
        return {start, n};
    }

    std::array<std::array<int, 256>, 3> rgb_{};
    std::vector<std::uint32_t> palette_;
    std::vector<std::uint8_t> pool_; // every list's entries
    List whole_{};
    std::array<std::vector<List>, kLevels> lists_;
    std::vector<std::pair<std::size_t, std::size_t>> built_; // (level, cell) of every list made
};

// Every colour on its nearest entry.
void assignAll(const WeightedColours& d, std::span<const std::uint32_t> palette, std::vector<int>& entry,
               CellCandidates& cells, bool sparse = false)
{
    cells.setPalette(palette);
    entry.resize(d.colours.size());
    for (std::size_t i = 0; i < d.colours.size(); ++i)
        entry[i] = cells.nearest(d.colours[i], sparse).first;
}

// Up to `passes` k-means steps from the assignment `entry`, stopping once
// the table no longer moves; ends with `entry` matching `palette`.
void lloyd(const WeightedColours& d, std::vector<std::uint32_t>& palette, std::vector<int>& entry, int passes,
           CellCandidates& cells, bool sparse = false)
{
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<Moments> sums(palette.size());
        for (std::size_t i = 0; i < d.colours.size(); ++i) {
            const double n = d.counts[i];
            const std::uint32_t c = d.colours[i];
            sums[std::size_t(entry[i])] += Moments{n, n * red(c), n * green(c), n * blue(c), 0};
        }
        std::vector<std::uint32_t> moved = palette;
        for (std::size_t e = 0; e < palette.size(); ++e)
            if (sums[e].w > 0)
                moved[e] = packColour(sums[e].r / sums[e].w, sums[e].g / sums[e].w, sums[e].b / sums[e].w);
        if (moved == palette)
            break;
        palette.swap(moved);
        assignAll(d, palette, entry, cells, sparse);
    }
}

// Pixels side by side on different entries cost the LZW coder: its strings
// end there. Two entries that meet again and again along the rows (the
// bands of a smooth gradient, the steps of an antialiased edge) merge
// into their weighted mean while the error the merges add (Ward's cost:
// wa wb / (wa + wb) times their squared distance) stays within a share of
// the error the table has; the pairs go in order of meetings per square
// root of that cost. Entries that only rarely meet stay apart, so a
// photograph loses little while a gradient's bands widen. Every entry
// left moves to the mean of its colours (a k-means step on the colours
// themselves, which the passes over cells' means leave undone); false when
// nothing merged.
constexpr double kMergeShare = 0.3;

bool mergeNeighbours(const DistinctColours& d, std::size_t pixelCount, std::vector<std::uint32_t>& palette,
                     const std::vector<int>& entry)
{
    const std::size_t n = palette.size();
    std::vector<Moments> sums(n);
    double error = 0;
    constexpr std::uint16_t kSkipped = 0xFFFF;
    std::vector<std::uint16_t> at(pixelCount, kSkipped); // each pixel's entry
    std::size_t k = 0;
    for (std::size_t i = 0; i < d.colours.size(); ++i) {
        const std::uint32_t c = d.colours[i];
        const double w = d.counts[i];
        const auto e = std::size_t(entry[i]);
        sums[e] += Moments{w, w * red(c), w * green(c), w * blue(c), 0};
        error += w * squaredDistance(c, palette[e]);
        for (std::uint32_t j = 0; j < d.counts[i]; ++j, ++k)
            at[d.byColour[k] & 0xFFFFFFFFu] = std::uint16_t(e);
    }
    // meets[a * n + b], a < b: how often a pixel on a follows one on b or b one on a.
    std::vector<std::uint32_t> meets(n * n, 0);
    for (std::size_t p = 1; p < pixelCount; ++p) {
        const std::uint16_t a = at[p - 1], b = at[p];
        if (a != b && a != kSkipped && b != kSkipped)
            ++meets[std::min(a, b) * n + std::max(a, b)];
    }
    const auto cost = [&](std::size_t a, std::size_t b) {
        const Moments &x = sums[a], &y = sums[b];
        const double dr = x.r / x.w - y.r / y.w, dg = x.g / x.w - y.g / y.w, db = x.b / x.w - y.b / y.w;
        return x.w * y.w / (x.w + y.w) * (dr * dr + dg * dg + db * db);
    };
    struct Pair {
        double score, cost;
        std::uint32_t a, b, versionA, versionB;
        bool operator<(const Pair& o) const // the best on top; ties to the lowest entries
        {
            return score != o.score ? score < o.score : a != o.a ? a > o.a : b > o.b;
        }
    };
    std::vector<std::uint32_t> version(n, 0);
    std::vector<Pair> heap;
    const auto offer = [&](std::size_t a, std::size_t b) {
        const double m = meets[std::min(a, b) * n + std::max(a, b)];
        if (m <= 0)
            return;
        const double c = cost(a, b);
        heap.push_back({c > 0 ? m * m / c : HUGE_VAL, c, std::uint32_t(std::min(a, b)), std::uint32_t(std::max(a, b)),
                        version[std::min(a, b)], version[std::max(a, b)]});
        std::push_heap(heap.begin(), heap.end());
    };
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            offer(a, b);
    std::vector<std::uint8_t> alive(n, 1);
    double budget = kMergeShare * error;
    bool merged = false;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end());
        const Pair top = heap.back();
        heap.pop_back();
        if (!alive[top.b] || !alive[top.a] || version[top.a] != top.versionA || version[top.b] != top.versionB)
            continue; // an entry of the pair has merged since
        if (top.cost > budget)
            break;
        budget -= top.cost;
        // b joins a: its moments and its meetings.
        sums[top.a] += sums[top.b];
        alive[top.b] = 0;
        ++version[top.a];
        merged = true;
        for (std::size_t c = 0; c < n; ++c) {
            if (c == top.a || c == top.b)
                continue;
            meets[std::min<std::size_t>(top.a, c) * n + std::max<std::size_t>(top.a, c)] +=
                meets[std::min<std::size_t>(top.b, c) * n + std::max<std::size_t>(top.b, c)];
        }
        for (std::size_t c = 0; c < n; ++c)
            if (alive[c] && c != top.a)
                offer(top.a, c);
    }
    std::vector<std::uint32_t> kept;
    for (std::size_t e = 0; e < n; ++e)
        if (alive[e])
            kept.push_back(sums[e].w > 0 ? packColour(sums[e].r / sums[e].w, sums[e].g / sums[e].w, sums[e].b / sums[e].w)
                                         : palette[e]);
    palette.swap(kept);
    return merged;
}

// Most of what Lloyd's passes gain after Wu's cut comes in the first few.
// Over the cells' mean colours one pass does: the merging of neighbours
// below takes the next step on the colours themselves.
constexpr int kLloydPasses = 5, kCoarsePasses = 1;

// An entry whose colours are at least half one exact colour takes that
// colour: the many pixels of a flat area come out exact, at a cost to the
// others of at most the error the entry had already. The entries moved.
std::vector<int> snapToDominant(const WeightedColours& d, std::vector<std::uint32_t>& palette,
                                const std::vector<int>& assignment)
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
    std::vector<int> moved;
    for (std::size_t e = 0; e < palette.size(); ++e)
        if (weight[e] > 0 && 2.0 * most[e] >= weight[e] && palette[e] != d.colours[mostAt[e]]) {
            palette[e] = d.colours[mostAt[e]];
            moved.push_back(int(e));
        }
    return moved;
}

// Every colour on its nearest entry again after the entries `moved` moved:
// a colour whose entry stayed keeps it unless a moved one came nearer (the
// entries that stayed lie as far as before); the others are looked up anew.
void reassign(const WeightedColours& d, std::span<const std::uint32_t> palette, std::span<const int> moved,
              std::vector<int>& entry, CellCandidates& cells)
{
    std::vector<std::uint8_t> isMoved(palette.size(), 0);
    for (int e : moved)
        isMoved[std::size_t(e)] = 1;
    cells.setPalette(palette);
    for (std::size_t i = 0; i < d.colours.size(); ++i) {
        const std::uint32_t c = d.colours[i];
        int& own = entry[i];
        if (isMoved[std::size_t(own)]) {
            own = cells.nearest(c).first;
            continue;
        }
        int best = squaredDistance(c, palette[std::size_t(own)]);
        for (int e : moved) {
            const int distance = squaredDistance(c, palette[std::size_t(e)]);
            if (distance < best || (distance == best && e < own))
                best = distance, own = e;
        }
    }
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

QuantizedPixels quantizePixels(std::span<const std::uint32_t> pixels, std::span<const std::uint8_t> skip,
                               int maxColours)
{
    maxColours = std::clamp(maxColours, 1, 256);
    const DistinctColours d = distinctColours(pixels, skip);
    std::vector<std::uint32_t> palette;
    std::vector<int> entry;
    if (d.colours.size() <= std::size_t(maxColours)) {
        // Few enough: the colours themselves.
        palette = d.colours;
        for (std::size_t i = 0; i < d.colours.size(); ++i)
            entry.push_back(int(i));
        return collect(pixels.size(), d, palette, entry, true);
    }
    // Cells of five bits when the colours fill many of them (so few boxes
    // come down to one cell); the cube is then an eighth of the size.
    std::vector<std::uint8_t> filled(std::size_t(1) << 15, 0);
    std::size_t fiveBitCells = 0;
    for (std::uint32_t c : d.colours) {
        const std::size_t k = std::size_t(red(c) >> 3) << 10 | std::size_t(green(c) >> 3) << 5 | std::size_t(blue(c) >> 3);
        fiveBitCells += !filled[k];
        filled[k] = 1;
    }
    const bool five = fiveBitCells >= 4 * std::size_t(maxColours);
    const bool narrow = d.byColour.size() <= kMaxPixels32;
    WeightedColours cubeCells;
    palette = five ? (narrow ? wuPalette<std::uint32_t, 5>(d, maxColours, cubeCells)
                             : wuPalette<std::uint64_t, 5>(d, maxColours, cubeCells))
                   : (narrow ? wuPalette<std::uint32_t, 6>(d, maxColours, cubeCells)
                             : wuPalette<std::uint64_t, 6>(d, maxColours, cubeCells));
    // Where a picture has far fewer cells than colours, the passes go over
    // the cells' mean colours, and only the last assignment over the colours themselves.
    CellCandidates cells;
    if (cubeCells.colours.size() * 2 < d.colours.size()) {
        std::vector<int> coarse;
        // Cells of five bits hold one mean colour each.
        assignAll(cubeCells, palette, coarse, cells, five);
        lloyd(cubeCells, palette, coarse, kCoarsePasses, cells, five);
        assignAll(d, palette, entry, cells);
    } else {
        assignAll(d, palette, entry, cells);
        lloyd(d, palette, entry, kLloydPasses, cells);
    }
    mergeNeighbours(d, pixels.size(), palette, entry);
    assignAll(d, palette, entry, cells);
    const std::vector<int> moved = snapToDominant(d, palette, entry);
    if (!moved.empty())
        reassign(d, palette, moved, entry, cells);
    return collect(pixels.size(), d, palette, entry, true);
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
    palette = palette.first(std::min<std::size_t>(palette.size(), 256));
    CellCandidates cells;
    std::vector<int> entry;
    assignAll(d, palette, entry, cells);
    return collect(pixels.size(), d, {palette.begin(), palette.end()}, entry, false);
}

} // namespace picture

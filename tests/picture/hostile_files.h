#pragma once
// Generators of the hostile files that opening a picture must survive: small
// on disk, huge in the work or memory a careless reader would spend on them.
// Written byte by byte here, with no encoder in between.

#include "tests/support/gif_builder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hostile {

using Bytes = std::vector<std::uint8_t>;

// Writes bits most significant first (JPEG) or least significant first
// (GIF).
class BitWriter {
public:
    explicit BitWriter(bool lsbFirst) : lsbFirst_(lsbFirst) {}
    void put(std::uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            const int bit = lsbFirst_ ? (value >> i) & 1 : (value >> (bits - 1 - i)) & 1;
            if (lsbFirst_)
                acc_ |= std::uint8_t(bit << used_);
            else
                acc_ = std::uint8_t(acc_ << 1 | bit);
            if (++used_ == 8)
                flushByte();
        }
    }
    // Completes the last byte (with 1 bits, as JPEG pads) and hands the bytes out.
    Bytes finish()
    {
        while (used_ != 0)
            put(lsbFirst_ ? 0 : 1, 1);
        return std::move(out_);
    }

private:
    void flushByte()
    {
        out_.push_back(acc_);
        if (!lsbFirst_ && acc_ == 0xFF)
            out_.push_back(0x00); // JPEG byte stuffing
        acc_ = 0;
        used_ = 0;
    }
    bool lsbFirst_;
    std::uint8_t acc_ = 0;
    int used_ = 0;
    Bytes out_;
};

// GIF image data (code-size byte, sub-blocks, terminator) decoding to at
// least `pixels` zeros with a 2-bit code size: the table is filled with ever
// longer runs, then its longest entry (4091 zeros) is repeated, twelve bits
// for each repetition. Code widths follow the reader: a code is read with
// the current width, which grows once the next free code passes its range.
inline Bytes lzwZeros(std::uint64_t pixels)
{
    constexpr int kClear = 4, kEnd = 5;
    BitWriter w(true);
    int running = kEnd + 1, bits = 3, maxCode = 8;
    auto put = [&](int code) {
        w.put(std::uint32_t(code), bits);
        if (running < 4097 && ++running > maxCode && bits < 12) {
            maxCode <<= 1;
            ++bits;
        }
        if (code == kClear) {
            running = kEnd + 1;
            bits = 3;
            maxCode = 8;
        }
    };
    put(kClear);
    put(0);
    std::uint64_t emitted = 1;
    while (emitted < pixels) {
        // The entry being defined by this very code (the reader's "KwKwK"
        // case) while the table has room, then the last entry.
        const int code = running - 1 < 4096 ? running - 1 : 4095;
        put(code);
        emitted += std::uint64_t(code - 4);
    }
    put(kEnd);
    return picture::gifImageData(2, w.finish());
}

inline void word(Bytes& b, int v)
{
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t(v >> 8));
}

inline void gifHeader(Bytes& b, int screenWidth, int screenHeight)
{
    for (char c : {'G', 'I', 'F', '8', '9', 'a'})
        b.push_back(std::uint8_t(c));
    word(b, screenWidth);
    word(b, screenHeight);
    b.insert(b.end(), {0x80, 0, 0}); // global table of two colours
    b.insert(b.end(), {0x20, 0x60, 0xC0, 0xFF, 0xFF, 0xFF});
}

inline void gifControl(Bytes& b, int disposal, int delay)
{
    b.insert(b.end(), {0x21, 0xF9, 4, std::uint8_t(disposal << 2)});
    word(b, delay);
    b.insert(b.end(), {0, 0});
}

inline void gifImage(Bytes& b, int left, int top, int width, int height, bool interlaced)
{
    b.push_back(0x2C);
    word(b, left);
    word(b, top);
    word(b, width);
    word(b, height);
    b.push_back(interlaced ? 0x40 : 0x00);
    const Bytes data = lzwZeros(std::uint64_t(width) * std::uint64_t(height));
    b.insert(b.end(), data.begin(), data.end());
}

// One interlaced image of `side` x `side` zeros on a `screen` x `screen`
// logical screen; `followed` puts a comment after it, which makes the file
// an animation.
inline Bytes interlacedGiant(int side, int screen, bool followed)
{
    Bytes b;
    gifHeader(b, screen, screen);
    gifImage(b, 0, 0, side, side, true);
    if (followed)
        b.insert(b.end(), {0x21, 0xFE, 3, 'h', 'i', '!', 0});
    b.push_back(0x3B);
    return b;
}

// A `width` x `height` screen, an image with disposal 3 over all of it and,
// unless the picture is to be still, a second image of 1 x 1.
inline Bytes wideRestoreToPrevious(int width, int height, bool secondFrame = true)
{
    Bytes b;
    gifHeader(b, width, height);
    gifControl(b, 3, 0);
    gifImage(b, 0, 0, width, height, false);
    if (secondFrame) {
        gifControl(b, 0, 0);
        gifImage(b, 0, 0, 1, 1, false);
    }
    b.push_back(0x3B);
    return b;
}

inline void be16(Bytes& b, int v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v & 0xFF));
}

// A progressive greyscale JPEG of `side` x `side` grey (all coefficients 0)
// whose first AC scan comes `repeats` times: end-of-band runs let each copy
// cover every block in a few bytes, and each makes a reader pass over all
// of them.
inline Bytes repeatedAcScans(int side, int repeats)
{
    Bytes b{0xFF, 0xD8};
    b.insert(b.end(), {0xFF, 0xDB, 0, 67, 0});
    b.insert(b.end(), 64, 1); // quantisation table
    b.insert(b.end(), {0xFF, 0xC2, 0, 11, 8});
    be16(b, side);
    be16(b, side);
    b.insert(b.end(), {1, 1, 0x11, 0});
    // DC table: category 0 only, code "0".
    b.insert(b.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    b.insert(b.end(), 15, 0);
    b.push_back(0);
    // AC table: the fifteen end-of-band runs EOB0..EOB14, four bits each.
    b.insert(b.end(), {0xFF, 0xC4, 0, 34, 0x10, 0, 0, 0, 15});
    b.insert(b.end(), 12, 0);
    for (int r = 0; r < 15; ++r)
        b.push_back(std::uint8_t(r << 4));

    const std::uint64_t blocks = std::uint64_t((side + 7) / 8) * std::uint64_t((side + 7) / 8);
    // DC scan: a zero difference for every block.
    b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0x00});
    {
        BitWriter w(false);
        for (std::uint64_t i = 0; i < blocks; ++i)
            w.put(0, 1);
        const Bytes data = w.finish();
        b.insert(b.end(), data.begin(), data.end());
    }
    // The first AC scan: runs of empty blocks, at most 32767 each.
    Bytes ac{0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0x00};
    {
        BitWriter w(false);
        for (std::uint64_t left = blocks; left > 0;) {
            const std::uint32_t run = std::uint32_t(std::min<std::uint64_t>(left, 32767));
            int r = 0;
            while ((2u << r) <= run)
                ++r;
            w.put(std::uint32_t(r), 4);
            w.put(run - (1u << r), r);
            left -= run;
        }
        const Bytes data = w.finish();
        ac.insert(ac.end(), data.begin(), data.end());
    }
    for (int i = 0; i < repeats; ++i)
        b.insert(b.end(), ac.begin(), ac.end());
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

} // namespace hostile

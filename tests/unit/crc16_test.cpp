// CRC-16/ARC by slices and by carry-less folding against the byte-at-a-time
// table walk (the reference) and the bit-by-bit definition (the archive
// builder's): every length and alignment around the step sizes of both
// forms, every split of a text into two pieces, texts fed in random pieces.
#include <gtest/gtest.h>

#include "archive/crc16.h"
#include "support/archive_builder.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {
namespace {

using Form = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::uint32_t);

struct NamedForm {
    const char* name;
    Form form;
};

// The forms this processor can run; crc16_update is whichever it picks.
std::vector<NamedForm> fast_forms() {
    std::vector<NamedForm> forms{{"sliced", crc16_update_sliced}, {"update", crc16_update}};
    if (crc16_form_available(Crc16Form::clmul128))
        forms.push_back({"clmul128", [](std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
                             return crc16_update_in(Crc16Form::clmul128, crc, bytes, count);
                         }});
    if (crc16_form_available(Crc16Form::clmul256))
        forms.push_back({"clmul256", [](std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
                             return crc16_update_in(Crc16Form::clmul256, crc, bytes, count);
                         }});
    if (crc16_form_available(Crc16Form::clmul512))
        forms.push_back({"clmul512", [](std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
                             return crc16_update_in(Crc16Form::clmul512, crc, bytes, count);
                         }});
    return forms;
}

TEST(Crc16, SlicesAreTheRemaindersOfAByteAndZeroBytes) {
    for (std::size_t k = 0; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            Bytes text(k + 1, 0);
            text[0] = static_cast<std::uint8_t>(i);
            ASSERT_EQ(crc16_slices[k][i], crc16(text)) << "slice " << k << " byte " << i;
        }
}

TEST(Crc16, ReferenceIsTheBitwiseDefinition) {
    const Bytes data = random_bytes(600, 42);
    for (std::size_t length = 0; length <= data.size(); ++length) {
        const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(crc16_update_bytewise(0, data.data(), static_cast<std::uint32_t>(length)), crc16(part)) << length;
    }
}

// Lengths 0..1100 pass every multiple of 8, 16, 32 and 64, a whole 512-byte
// chunk and two or more steps of every folding form (64, 128 and 256 bytes
// a step); 17 alignments cover every place of the start in a 16-byte load;
// the remainders carried in include all-ones and a single high bit.
TEST(Crc16, FastFormsAgreeWithTheReferenceAtEveryLengthAndAlignment) {
    const Bytes data = random_bytes(1200, 7);
    const std::vector<NamedForm> forms = fast_forms();
    for (const std::uint16_t start_crc : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x8000}})
        for (std::size_t start = 0; start <= 16; ++start)
            for (std::uint32_t length = 0; length <= 1100; ++length) {
                const std::uint16_t expected = crc16_update_bytewise(start_crc, data.data() + start, length);
                for (const NamedForm& f : forms)
                    ASSERT_EQ(f.form(start_crc, data.data() + start, length), expected)
                        << f.name << " crc " << start_crc << " at " << start << "+" << length;
            }
}

// All-zero and all-ones texts: the folding constants alone decide them.
TEST(Crc16, FastFormsAgreeOnUniformTexts) {
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
        const Bytes data(4096 + 37, fill);
        const auto count = static_cast<std::uint32_t>(data.size());
        for (const NamedForm& f : fast_forms())
            ASSERT_EQ(f.form(0x5A5A, data.data(), count), crc16_update_bytewise(0x5A5A, data.data(), count))
                << f.name << " fill " << int{fill};
    }
}

TEST(Crc16, EverySplitIntoTwoPiecesGivesTheWholeTextsCrc) {
    const Bytes data = random_bytes(700, 3);
    const auto size = static_cast<std::uint32_t>(data.size());
    const std::uint16_t whole = crc16(data);
    for (const NamedForm& f : fast_forms())
        for (std::uint32_t split = 0; split <= size; ++split)
            ASSERT_EQ(f.form(f.form(0, data.data(), split), data.data() + split, size - split), whole)
                << f.name << " split " << split;
}

TEST(Crc16, PiecesOfEverySizeGiveTheWholeTextsCrc) {
    const Bytes data = sample_text(100000, 8);
    const std::uint16_t whole = crc16(data);
    SeededRandom random(2);
    for (const NamedForm& f : fast_forms())
        for (int round = 0; round < 20; ++round) {
            std::uint16_t crc = 0;
            for (std::size_t at = 0; at < data.size();) {
                const std::size_t piece = std::min<std::size_t>(1 + random.below(700), data.size() - at);
                crc = f.form(crc, data.data() + at, static_cast<std::uint32_t>(piece));
                at += piece;
            }
            ASSERT_EQ(crc, whole) << f.name << " round " << round;
        }
}

// The stream carries its folded remainders across pieces of whole 256-byte
// steps and reduces them only when asked: runs of such pieces (a fork's
// chunks) broken by other sizes, the value asked between pieces, a start
// with a remainder carried in, and a stream started again.
TEST(Crc16Stream, PiecesOfWholeStepsAndOthersGiveTheReferenceCrc) {
    const Bytes data = random_bytes(8192, 5);
    const std::vector<std::vector<std::uint32_t>> piece_lists{
        {512, 512, 512, 100},  {256},         {512, 1, 512, 256}, {255, 257, 512},
        {1024, 0, 512, 768},   {3, 512, 512}, {512, 513, 511},    {2048, 2048, 2048, 2048},
    };
    Crc16Stream stream;
    for (const std::uint16_t start_crc : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x8000}})
        for (const auto& pieces : piece_lists) {
            stream.start(start_crc);
            std::uint32_t at = 0;
            for (const std::uint32_t piece : pieces) {
                stream.update(data.data() + at, piece);
                at += piece;
                ASSERT_EQ(stream.value(), crc16_update_bytewise(start_crc, data.data(), at))
                    << "crc " << start_crc << " piece " << piece << " ending at " << at;
            }
        }
}

}  // namespace
}  // namespace quillow::test

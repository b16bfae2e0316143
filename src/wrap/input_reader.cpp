/*
 * Feeds a file to a ByteSink one buffer at a time, either as raw bytes or through the BinHex
 * decoder. In the second case the bytes pass from the buffer through binhex_text_decode to a
 * BinHexLayout, which hands the data fork to the sink. The returned Status speaks only of seeking
 * and reading: a file that ends early or holds damaged BinHex text still gives success. The caller
 * therefore has to compare byte counts or look into the BinHexRun.
 */
#include "wrap/input_reader.h"

namespace quillow {

Status read_range(FileAccess& files, FileId file, std::uint64_t begin, std::uint64_t length, ReadBuffer& buffer,
                  ByteSink& sink) {
    const Status sought = files.seek(file, begin);
    if (!sought.ok) return sought;
    while (length > 0) {
        // The cast loses nothing, as it is made only for a length below 65536. A length of 70000
        // is asked for as 65536 and then, if that read was full, as 4464.
        const std::uint32_t want = length < READ_BUFFER_SIZE ? static_cast<std::uint32_t>(length) : READ_BUFFER_SIZE;
        const Result<std::uint32_t> got = files.read(file, buffer.data(), want);
        if (!got.ok) return got.status();
        // A read of no bytes is the end of the file; without this break a length past the end
        // would loop forever.
        if (got.value == 0) break;
        sink.take(buffer.data(), got.value);
        length -= got.value;
    }
    return Status::success();
}

Status read_binhex(FileAccess& files, FileId file, ReadBuffer& buffer, BinHexText& text, ByteSink& data_fork,
                   BinHexRun& run, std::uint64_t data_needed) {
    run = BinHexRun{};
    // The decoder state belongs to the caller and serves one run after another, so what the last
    // run left in it must go before the first byte.
    binhex_text_start(text);
    BinHexLayout layout(data_fork);
    const Status sought = files.seek(file, 0);
    if (!sought.ok) return sought;
    // True once a limited run has its bytes. Having reached the resource fork counts too, since a
    // data fork shorter than data_needed could never meet the count. A problem in either layer
    // makes it false, so that damage is not taken for a good head.
    const auto enough = [&] {
        return data_needed != WHOLE_FILE && layout.problem() == BinHexLayoutProblem::none &&
               text.problem == BinHexTextProblem::none &&
               (layout.part() == BinHexPart::rsrc ||
                (layout.part() == BinHexPart::data && layout.part_read() >= data_needed));
    };
    // The conditions are tested between buffers, not between bytes, so the sink may get more than
    // data_needed bytes.
    while (text.phase != BinHexText::Phase::done && !layout.done() && !enough()) {
        const Result<std::uint32_t> got = files.read(file, buffer.data(), READ_BUFFER_SIZE);
        if (!got.ok) return got.status();
        if (got.value == 0) break;
        binhex_text_decode(text, buffer.data(), got.value, layout);
    }
    run.tag_found = text.phase != BinHexText::Phase::tag;
    run.text_found = run.tag_found && text.phase != BinHexText::Phase::colon;
    run.text_problem = text.problem;
    run.problem_offset = text.problem_offset;
    run.problem_byte = text.problem_byte;
    run.layout_problem = layout.problem();
    run.part = layout.part();
    run.part_read = layout.part_read();
    run.part_length = layout.part_length();
    run.stored_crc = layout.stored_crc();
    run.computed_crc = layout.computed_crc();
    run.facts = layout.facts();
    run.complete = layout.done() && layout.problem() == BinHexLayoutProblem::none;
    // Without a limit enough() is false, and head_read then equals complete.
    run.head_read = run.complete || enough();
    return Status::success();
}

}  // namespace quillow
